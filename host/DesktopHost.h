#pragma once

#include <optional>
#include <string>

#include "CredentialStore.h"
#include "UrlOpener.h"
#include "platform/Host.h"

namespace host {

// The platform services of the desktop: links and help pages open in the browser, the
// device id lives in the writable directory, the connection check is a real TCP connect
// to the content server, SNS posts go through the services' web share pages, the voice
// and music extras go to the engine's sound player, and the password goes to the
// desktop's keyring.
//
// Main thread only, as every call of the bridge.
class DesktopHost : public platform::Host {
public:
    struct Options {
        // The program that opens addresses (looked up on PATH unless it holds a "/");
        // empty: nothing is opened, requests are only logged (for headless runs).
        std::string urlOpener = "xdg-open";
        // Where "device_id" is kept; empty: the engine's writable directory at first use.
        std::string dataDir;
        // The resource tree holding help/; empty: the engine's resource root.
        std::string resourceDir;
        // How long the connection check waits, name lookup included.
        int connectTimeoutMs = 1000;
        CredentialStore::Timeouts credentialTimeouts;
    };

    DesktopHost() : DesktopHost(Options{}) {}
    explicit DesktopHost(Options options);
    // A host destroyed while installed takes itself out of the bridge.
    ~DesktopHost() override;
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    // The application class.
    void openUrl(const std::string& url) override;
    std::string uuid() override;
    void startHelpView() override;
    void setAppSleep(bool sleep) override;
    bool isCommValid() override;
    void callTwitter(const std::string& message) override;
    void openFacebookSessionWithMessage(const std::string& message) override;
    void closeFacebookSession() override;

    // The sound class: forwarded to engine::SoundPlayer::instance().
    void preloadVoice(const std::string& path) override;
    void playVoice(const std::string& path, bool loop) override;
    void stopVoice() override;
    void pauseVoice() override;
    void resumeVoice() override;
    bool isVoicePlaying() override;
    void setVoiceVolume(float volume) override;
    void setLoopTime(double seconds) override;
    void setBackgroundMusicCurrentTime(double seconds) override;
    bool isEffectPlaying(unsigned id) override;

    // The user's password.
    bool storePassword(const std::string& account, const std::string& password) override;
    std::optional<std::string> loadPassword(const std::string& account) override;
    void erasePassword(const std::string& account) override;

    // The help page for the current language and kanji mode: help/help_en.html in
    // English, help/help_jakn.html in Japanese with kanji, help/help_ja.html in kana only.
    std::string helpPagePath() const;

    // The share pages a post opens (the service's own page for an empty message).
    static std::string twitterShareUrl(const std::string& message);
    static std::string facebookShareUrl(const std::string& message, const std::string& link);

private:
    Options options_;
    UrlOpener opener_;
    CredentialStore credentials_;
    std::string uuid_; // made or read on first use
};

} // namespace host
