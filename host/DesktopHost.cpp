/*
 * Carries out the application's platform requests on a desktop, mostly by handing them to the
 * engine's sound player, SDL, the address opener or the credential store. Logic of its own lies in
 * the device id, the choice of help page, the connection check and the share addresses.
 * Directories given in the options take precedence over the engine's. The class keeps no sound
 * state, so voice calls made here and directly on the player affect the same playback.
 */
#include "DesktopHost.h"

#include <SDL.h>

#include "Connectivity.h"
#include "DeviceId.h"
#include "WebUrl.h"
#include "engine/Application.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/SoundPlayer.h"
#include "platform/ServerDomain.h"

namespace host {

// opener_ and credentials_ read the member options_, because the parameter has been moved from by
// then. Members are initialised in declaration order, so options_ must stay declared before both.
DesktopHost::DesktopHost(Options options)
    : options_(std::move(options)), opener_(options_.urlOpener),
      credentials_(options_.credentialTimeouts) {}

DesktopHost::~DesktopHost() {
    // Clears the global pointer only if it still refers to this object; a host installed later
    // stays in place.
    if (platform::installedHost() == this) {
        platform::installHost(nullptr);
    }
}

// ---- the application class ----------------------------------------------------------------

void DesktopHost::openUrl(const std::string& url) {
    opener_.openWebUrl(url);
}

// Loaded on the first successful call and then answered from memory. An empty result is not
// remembered, so a later call tries again once a directory is available.
std::string DesktopHost::uuid() {
    if (uuid_.empty()) {
        std::string dir = options_.dataDir.empty() ? engine::FileUtils::instance().writablePath()
                                                   : options_.dataDir;
        if (dir.empty()) {
            engine::log("uuid: no writable directory to keep the device id in");
            return {};
        }
        uuid_ = loadOrCreateDeviceId(dir);
    }
    return uuid_;
}

std::string DesktopHost::helpPagePath() const {
    std::string root = options_.resourceDir.empty() ? engine::FileUtils::instance().resourceRoot()
                                                    : options_.resourceDir;
    // Adds the separator only where it is missing: "/opt/res" and "/opt/res/" both give
    // "/opt/res/help/help_en.html". An empty root is left alone and gives a relative path, not one
    // starting at "/".
    if (!root.empty() && root.back() != '/') {
        root += '/';
    }
    const char* page = "help_en.html";
    if (engine::Application::getCurrentLanguage() == engine::LanguageType::Japanese) {
        // The text mode matters only in Japanese. When it was never set, the default of false
        // selects help_ja.html.
        page = engine::Settings::instance().getBool("UDKeyTaleDispJapaneseKanjiTextMode", false)
                   ? "help_jakn.html"
                   : "help_ja.html";
    }
    return root + "help/" + page;
}

void DesktopHost::startHelpView() {
    // The one place a file:// address is opened: our own page, never one from outside.
    opener_.openLocalFile(helpPagePath());
}

void DesktopHost::setAppSleep(bool sleep) {
    // May be called without a window; the SDL calls below need the video subsystem.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        // Headless: there is no screen to keep awake.
        return;
    }
    // The sense is inverted for SDL: letting the application sleep means enabling the screen
    // saver, and staying awake means disabling it.
    if (sleep) {
        SDL_EnableScreenSaver();
    } else {
        SDL_DisableScreenSaver();
    }
    engine::log("setAppSleep: the screen %s", sleep ? "may sleep" : "stays awake");
}

// Blocks the caller for up to about connectTimeoutMs. True means only that the port accepted a TCP
// connection; no HTTP request is made, so the server may still answer with errors.
bool DesktopHost::isCommValid() {
    std::optional<ServerAddress> address = parseServerAddress(serverBaseURL());
    // An address that cannot be parsed counts as no connection, and the network is not touched.
    if (!address) {
        engine::log("isCommValid: the server address is not an http:// or https:// URL");
        return false;
    }
    std::string failure;
    bool ok = canConnect(address->host, address->port, options_.connectTimeoutMs, &failure);
    if (ok) {
        engine::log("isCommValid: %s port %d reachable", address->host.c_str(), address->port);
    } else {
        engine::log("isCommValid: %s port %d not reachable (%s)", address->host.c_str(),
                    address->port, failure.c_str());
    }
    return ok;
}

// An empty message leads to the front page instead of an empty draft. The text has to be encoded
// because it sits in a query: a raw "A&B" would end the parameter after "A".
std::string DesktopHost::twitterShareUrl(const std::string& message) {
    if (message.empty()) {
        return "https://twitter.com/";
    }
    return "https://twitter.com/intent/tweet?text=" + percentEncode(message);
}

std::string DesktopHost::facebookShareUrl(const std::string& message, const std::string& link) {
    // The message decides alone: without one, the link is dropped as well.
    if (message.empty()) {
        return "https://www.facebook.com/";
    }
    std::string url = "https://www.facebook.com/sharer/sharer.php?quote=" + percentEncode(message);
    if (!link.empty()) {
        // The link is encoded too, or an "&" within it would be read as a further parameter of the
        // share page.
        url += "&u=" + percentEncode(link);
    }
    return url;
}

void DesktopHost::callTwitter(const std::string& message) {
    opener_.openWebUrl(twitterShareUrl(message));
}

void DesktopHost::openFacebookSessionWithMessage(const std::string& message) {
    opener_.openWebUrl(facebookShareUrl(message, snsLinkURL()));
}

void DesktopHost::closeFacebookSession() {
    engine::log("closeFacebookSession: the browser keeps no session of ours; nothing to close");
}

// ---- the sound class ----------------------------------------------------------------------

void DesktopHost::preloadVoice(const std::string& path) {
    // This and the voice calls below go to the one shared SoundPlayer.
    engine::SoundPlayer::instance()->preloadVoice(path);
}
void DesktopHost::playVoice(const std::string& path, bool loop) {
    engine::SoundPlayer::instance()->playVoice(path, loop);
}
void DesktopHost::stopVoice() {
    engine::SoundPlayer::instance()->stopVoice();
}
void DesktopHost::pauseVoice() {
    engine::SoundPlayer::instance()->pauseVoice();
}
void DesktopHost::resumeVoice() {
    engine::SoundPlayer::instance()->resumeVoice();
}
bool DesktopHost::isVoicePlaying() {
    return engine::SoundPlayer::instance()->isVoicePlaying();
}
void DesktopHost::setVoiceVolume(float volume) {
    engine::SoundPlayer::instance()->setVoiceVolume(volume);
}
void DesktopHost::setLoopTime(double seconds) {
    engine::SoundPlayer::instance()->setLoopTime(seconds);
}
void DesktopHost::setBackgroundMusicCurrentTime(double seconds) {
    engine::SoundPlayer::instance()->setBackgroundMusicCurrentTime(seconds);
}
bool DesktopHost::isEffectPlaying(unsigned id) {
    return engine::SoundPlayer::instance()->isEffectPlaying(id);
}

// ---- the password -------------------------------------------------------------------------

bool DesktopHost::storePassword(const std::string& account, const std::string& password) {
    // Waits for the keyring. The first password call also makes the probe, so with the default
    // limits it can take some 17 seconds before it falls back to memory. False still leaves the
    // password usable for this run.
    return credentials_.store(account, password);
}
std::optional<std::string> DesktopHost::loadPassword(const std::string& account) {
    // Empty both when no password is stored and when the keyring fails or stays silent, so callers
    // cannot tell these cases apart.
    return credentials_.load(account);
}
void DesktopHost::erasePassword(const std::string& account) {
    // Reports nothing back: a failure in the keyring shows only in the log, and the stored
    // password may then still be there in the next run.
    credentials_.erase(account);
}

} // namespace host
