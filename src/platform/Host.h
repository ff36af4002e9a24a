#pragma once

#include <optional>
#include <string>

namespace platform {

// The services of the program that hosts the application (on the desktop: the window
// program in host/). The bridge classes call the installed host; with none installed each
// call takes its "not available" answer instead (void calls do nothing, queries answer
// their defaults).
class Host {
public:
    virtual ~Host() = default;

    // ---- the application class --------------------------------------------------------
    virtual void openUrl(const std::string& url) = 0;
    // A stable identifier of this device; empty when unavailable.
    virtual std::string uuid() = 0;
    virtual void startHelpView() = 0;
    // false keeps the screen awake, true lets it sleep again.
    virtual void setAppSleep(bool sleep) = 0;
    // Whether the content server can be reached now.
    virtual bool isCommValid() = 0;
    // An empty message connects the account only.
    virtual void callTwitter(const std::string& message) = 0;
    virtual void openFacebookSessionWithMessage(const std::string& message) = 0;
    virtual void closeFacebookSession() = 0;

    // ---- the sound class: one narration voice and two music extras ---------------------
    virtual void preloadVoice(const std::string& path) = 0;
    virtual void playVoice(const std::string& path, bool loop) = 0;
    virtual void stopVoice() = 0;
    virtual void pauseVoice() = 0;
    virtual void resumeVoice() = 0;
    virtual bool isVoicePlaying() = 0;
    virtual void setVoiceVolume(float volume) = 0;
    virtual void setLoopTime(double seconds) = 0;
    virtual void setBackgroundMusicCurrentTime(double seconds) = 0;
    virtual bool isEffectPlaying(unsigned id) = 0;

    // ---- the one secret the application keeps: the user's password --------------------
    // Kept by the platform's protected credential storage, never in the clear on disk.
    virtual bool storePassword(const std::string& account, const std::string& password) = 0;
    virtual std::optional<std::string> loadPassword(const std::string& account) = 0;
    virtual void erasePassword(const std::string& account) = 0;
};

// Not owned. nullptr removes the host.
void installHost(Host* host);
Host* installedHost();

} // namespace platform
