#include "AuthoringNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "StoryLint.h"

namespace {

using story::ParamKind;

// The linter's kinds a builder's kind letter may stand for: the builder knows a number, the
// linter whether it is seconds or a coordinate.
std::set<ParamKind> linterKinds(char letter) {
    switch (letter) {
    case 'o':
        return {ParamKind::Object};
    case 'e':
        return {ParamKind::Event};
    case 'f':
        return {ParamKind::Seconds, ParamKind::Real};
    case 'i':
        return {ParamKind::Integer, ParamKind::PictureCount};
    case 'b':
        return {ParamKind::Integer, ParamKind::Truth};
    case 'c':
        return {ParamKind::Operator};
    case 'w':
        return {ParamKind::WindowType};
    case 't':
        return {ParamKind::TextBlock};
    case 'p':
        return {ParamKind::Picture, ParamKind::FirstPicture};
    case 's':
        return {ParamKind::SwipeClass};
    case 'g':
        return {ParamKind::PageFlag};
    case 'G':
        return {ParamKind::StoryFlag};
    case 'q':
        return {ParamKind::Parameter};
    case 'm':
        return {ParamKind::Music};
    case 'x':
        return {ParamKind::SoundEffect};
    default:
        return {};
    }
}

// The builder and the linter are two readings of one script language: every command an
// author can write is one the linter knows, with the same values in the same order, and
// the other way round.
TEST(AuthoringNames, AgreeWithTheLintersCommands) {
    std::set<int> named;
    for (const auto& name : story::authoringNames()) {
        SCOPED_TRACE(std::string(name.name) + " (" + std::to_string(name.number) + ")");
        named.insert(name.number);
        const story::CommandInfo* info = story::findCommand(name.number);
        ASSERT_NE(info, nullptr) << "the linter does not know the command";
        std::string kinds = name.kinds;
        std::string fixed = kinds;
        char rest = 0;
        if (kinds == "E") {
            fixed = "e";
            rest = 'e';
        } else if (!kinds.empty() && kinds.back() == '*') {
            fixed = kinds.substr(0, kinds.size() - 2);
            rest = kinds[kinds.size() - 2];
        }
        ASSERT_EQ(info->params.size(), fixed.size());
        for (size_t i = 0; i < fixed.size(); ++i) {
            EXPECT_TRUE(linterKinds(fixed[i]).count(info->params[i]))
                << "value " << i + 1 << ": the builder's '" << fixed[i] << "', the linter's "
                << story::paramKindName(info->params[i]);
        }
        ASSERT_EQ(info->rest.has_value(), rest != 0) << "whether further values may follow";
        if (rest) {
            EXPECT_TRUE(linterKinds(rest).count(*info->rest));
        }
    }
    for (const auto& info : story::commandTable()) {
        EXPECT_TRUE(named.count(info.number))
            << "command " << info.number << " (" << info.name << ") has no authoring name";
    }
}

TEST(AuthoringNames, FindsByNumber) {
    ASSERT_NE(story::findAuthoringName(35), nullptr);
    EXPECT_STREQ(story::findAuthoringName(35)->name, "text");
    EXPECT_STREQ(story::findAuthoringName(61)->name, "if_in_area");
    EXPECT_EQ(story::findAuthoringName(5), nullptr);
}

} // namespace
