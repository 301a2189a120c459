#include "unlock/typing/KeyMap.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/sim/RecordingLog.h"
#include "platform/sim/SimKeyboard.h"
#include "platform/sim/VirtualDispatcher.h"

namespace ojovela {
namespace {

constexpr std::uint32_t shiftState = modifierstate::shift;
constexpr std::uint32_t optionState = modifierstate::option;

struct StrokeCase {
    const char* name;
    char16_t character;
    Stroke expected;
};

class UsLayoutStrokes : public ::testing::TestWithParam<StrokeCase> {};

TEST_P(UsLayoutStrokes, FirstStrokeInScanOrderWins) {
    const KeyMap map = KeyMap::build(sim::SimKeyboardLayout::usLike());
    EXPECT_EQ(map.stroke(GetParam().character), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    KeyMap, UsLayoutStrokes,
    ::testing::Values(StrokeCase{"lowerA", u'a', {0, false, false}},
                      StrokeCase{"upperA", u'A', {0, true, false}},
                      StrokeCase{"oneOnTheMainRowNotTheKeypad", u'1', {18, false, false}},
                      StrokeCase{"bang", u'!', {18, true, false}},
                      // The keypad's plain star loses to the main row's Shift+8.
                      StrokeCase{"starFromTheMainRow", u'*', {28, true, false}},
                      StrokeCase{"aRing", u'\u00e5', {0, false, true}},
                      StrokeCase{"upperARing", u'\u00c5', {0, true, true}},
                      StrokeCase{"keypadEnterHasNoOtherKey", u'\x03', {76, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyMap, UsesAKeypadKeyForACharacterOnlyTheKeypadTypes) {
    auto layout = sim::SimKeyboardLayout::usLike();
    layout.remove(24, 0);  // no '=' on the main row
    const KeyMap map = KeyMap::build(layout);
    EXPECT_EQ(map.stroke(u'='), (Stroke{81, false, false}));
}

TEST(KeyMap, OptionIsScannedBeforeShiftOptionWhateverTheCodes) {
    auto layout = sim::SimKeyboardLayout::usLike();
    layout.set(6, shiftState | optionState, u"\u02da");  // lower code, both modifiers
    layout.set(40, optionState, u"\u02da");
    const KeyMap map = KeyMap::build(layout);
    EXPECT_EQ(map.stroke(u'\u02da'), (Stroke{40, false, true}));
}

TEST(KeyMap, LeavesOutDeadKeysLongOutputsLoneSurrogatesAndFailedTranslations) {
    auto layout = sim::SimKeyboardLayout::usLike();
    layout.set(10, 0, u"\u0133x");          // two units
    layout.set(10, shiftState, u"\xd83d");  // half of a pair
    layout.set(114, 0, u"\u00b4");          // acute, but its key cannot be translated
    layout.fail(114, 0);
    const KeyMap map = KeyMap::build(layout);
    EXPECT_FALSE(map.stroke(u'\u00e9'));  // needs the dead acute, then e
    EXPECT_FALSE(map.stroke(u'\u00b4'));
    EXPECT_FALSE(map.stroke(u'\u0133'));
    EXPECT_FALSE(map.stroke(u'\xd83d'));
}

TEST(KeyMap, ALayoutWithoutOutputGivesAnEmptyMap) {
    EXPECT_TRUE(KeyMap::build(sim::SimKeyboardLayout()).empty());
}

class KeyMapCacheTest : public ::testing::Test {
  protected:
    // The cache belongs to the main thread.
    KeyMap currentOnMain() {
        KeyMap result;
        dispatcher.main().post([&] { result = cache.current(); });
        dispatcher.runUntilIdle();
        return result;
    }

    static std::shared_ptr<sim::SimKeyboardLayout> layoutWith(
        std::initializer_list<std::pair<std::uint16_t, char16_t>> keys) {
        auto layout = std::make_shared<sim::SimKeyboardLayout>();
        for (const auto& [code, character] : keys)
            layout->set(code, 0, std::u16string(1, character));
        return layout;
    }

    sim::VirtualDispatcher dispatcher;
    sim::RecordingLog log;
    sim::SimKeyboardLayouts layouts;
    KeyMapCache cache{dispatcher, log, layouts};
};

TEST_F(KeyMapCacheTest, BuildsOnceAndLogsTheCount) {
    layouts.select(layoutWith({{0, u'a'}, {11, u'b'}, {8, u'c'}}));
    EXPECT_EQ(currentOnMain().size(), 3u);
    EXPECT_EQ(currentOnMain().stroke(u'b'), (Stroke{11, false, false}));
    EXPECT_EQ(layouts.reads, 1);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"teclado: 3 caracteres con tecla"}));
}

TEST_F(KeyMapCacheTest, NeverKeepsAnEmptyMap) {
    EXPECT_TRUE(currentOnMain().empty());  // no layout data
    EXPECT_TRUE(log.lines().empty());

    layouts.select(std::make_shared<sim::SimKeyboardLayout>());  // data without characters
    EXPECT_TRUE(currentOnMain().empty());
    EXPECT_TRUE(currentOnMain().empty());
    EXPECT_EQ(layouts.reads, 3);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"teclado: 0 caracteres con tecla",
                                                    "teclado: 0 caracteres con tecla"}));

    layouts.select(layoutWith({{0, u'a'}}));
    EXPECT_EQ(currentOnMain().size(), 1u);
    EXPECT_EQ(layouts.reads, 4);
}

TEST_F(KeyMapCacheTest, ALayoutChangeMakesTheNextMapComeFromTheNewLayout) {
    layouts.select(layoutWith({{0, u'a'}}));
    dispatcher.main().post([&] { cache.startWatching(); });
    dispatcher.runUntilIdle();
    EXPECT_EQ(layouts.reads, 1);
    EXPECT_EQ(currentOnMain().stroke(u'q'), std::nullopt);

    layouts.select(layoutWith({{12, u'a'}, {0, u'q'}}));  // an AZERTY-like swap
    const KeyMap rebuilt = currentOnMain();
    EXPECT_EQ(rebuilt.stroke(u'a'), (Stroke{12, false, false}));
    EXPECT_EQ(rebuilt.stroke(u'q'), (Stroke{0, false, false}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"teclado: 1 caracteres con tecla",
                                                     "teclado: 2 caracteres con tecla"}));
}

}  // namespace
}  // namespace ojovela
