/*
 * Stands in for the platform host in tests: requests made to it are appended to one list in the
 * order they came, and its answers come from public fields that a test may set beforehand. Voice,
 * loop time and music position calls are recorded first and then passed on to the shared
 * SoundPlayer, so a test can check both the request and what the player made of it. The two
 * playing queries and the password methods add nothing to the list; passwords live in a map of
 * their own.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/SoundPlayer.h"
#include "platform/Host.h"

namespace otogi::test {

// A host that records every call and answers from its fields. The sound calls go to the
// engine's sound player (the simulated one in tests), so voices end on the engine clock.
class FakeHost : public platform::Host {
public:
    // One recorded call: a string argument goes into text, a number into value, and a bool becomes
    // 1.0 or 0.0. playVoice("a", true) is therefore kept as method "playVoice", text "a", value 1.
    struct Call {
        Call(std::string m, std::string t = "", double v = 0)
            : method(std::move(m)), text(std::move(t)), value(v) {}
        std::string method;
        std::string text;
        double value = 0;
    };
    std::vector<Call> calls;
    std::string uuidValue = "00000000-0000-4000-8000-000000000000";
    bool commValid = true;
    std::map<std::string, std::string> passwords;

    // Compares the method name alone, so a test that cares about arguments, order or repeats has
    // to look through calls itself.
    bool called(const std::string& method) const {
        for (const auto& c : calls) {
            if (c.method == method) {
                return true;
            }
        }
        return false;
    }

    void openUrl(const std::string& url) override { calls.push_back({"openUrl", url}); }
    std::string uuid() override {
        calls.push_back({"uuid"});
        return uuidValue;
    }
    void startHelpView() override { calls.push_back({"startHelpView"}); }
    void setAppSleep(bool sleep) override { calls.push_back({"setAppSleep", "", sleep ? 1.0 : 0.0}); }
    bool isCommValid() override {
        calls.push_back({"isCommValid"});
        return commValid;
    }
    void callTwitter(const std::string& m) override { calls.push_back({"callTwitter", m}); }
    void openFacebookSessionWithMessage(const std::string& m) override {
        calls.push_back({"openFacebookSessionWithMessage", m});
    }
    void closeFacebookSession() override { calls.push_back({"closeFacebookSession"}); }

    void preloadVoice(const std::string& path) override {
        calls.push_back({"preloadVoice", path});
        engine::SoundPlayer::instance()->preloadVoice(path);
    }
    void playVoice(const std::string& path, bool loop) override {
        calls.push_back({"playVoice", path, loop ? 1.0 : 0.0});
        engine::SoundPlayer::instance()->playVoice(path, loop);
    }
    void stopVoice() override {
        calls.push_back({"stopVoice"});
        engine::SoundPlayer::instance()->stopVoice();
    }
    void pauseVoice() override {
        calls.push_back({"pauseVoice"});
        engine::SoundPlayer::instance()->pauseVoice();
    }
    void resumeVoice() override {
        calls.push_back({"resumeVoice"});
        engine::SoundPlayer::instance()->resumeVoice();
    }
    // Asks the player afresh and leaves no entry, so polling it does not lengthen calls.
    bool isVoicePlaying() override { return engine::SoundPlayer::instance()->isVoicePlaying(); }
    void setVoiceVolume(float v) override {
        calls.push_back({"setVoiceVolume", "", v});
        engine::SoundPlayer::instance()->setVoiceVolume(v);
    }
    void setLoopTime(double s) override {
        calls.push_back({"setLoopTime", "", s});
        engine::SoundPlayer::instance()->setLoopTime(s);
    }
    void setBackgroundMusicCurrentTime(double s) override {
        calls.push_back({"setBackgroundMusicCurrentTime", "", s});
        engine::SoundPlayer::instance()->setBackgroundMusicCurrentTime(s);
    }
    bool isEffectPlaying(unsigned id) override {
        return engine::SoundPlayer::instance()->isEffectPlaying(id);
    }

    // Storing again for the same account replaces the password, and the answer is true in every
    // case.
    bool storePassword(const std::string& account, const std::string& password) override {
        passwords[account] = password;
        return true;
    }
    // nullopt means the account was never stored or has been erased; the lookup itself adds no
    // entry to the map.
    std::optional<std::string> loadPassword(const std::string& account) override {
        auto it = passwords.find(account);
        return it == passwords.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    void erasePassword(const std::string& account) override { passwords.erase(account); }
};

} // namespace otogi::test
