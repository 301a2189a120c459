/*
 * Checks the two ways by which emitter controls come in: words typed at the terminal, which
 * parseEmitterControl() turns into a control or an error, and entries stored in the preferences,
 * which emitterControls() reads. The parser names the field it refuses, while the reader drops a
 * bad entry and keeps the rest.
 */
#include "store/EmitterControls.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/sim/MemoryPreferences.h"

namespace ojovela {
namespace {

TEST(EmitterControlsTest, TheTerminalsWordsAreCheckedBeforeAnythingIsStored) {
    struct Case {
        const char* what;
        std::string camera, unit, selector, hex;
        // Each text names one field, so a case also fails when the parser refuses the words for a
        // different reason than intended.
        const char* error;  // a part of it; null for a control
    };
    const std::string longName(256, 'x');
    // Two hexadecimal digits make one byte, so this is the longest text accepted; the last case
    // adds "00" and is one byte too long.
    const std::string maxBytes(2 * EmitterControl::maxData, 'a');
    // Unit and selector may be decimal or hexadecimal with a 0x prefix. The bytes are bare digits
    // in pairs, so a prefix, a space or an odd digit is refused.
    const Case cases[] = {
        {"usual", "IR Camera", "14", "6", "0103020000000000", nullptr},
        {"hex numbers, upper-case bytes", "IR Camera", "0x0E", "0XFF", "ABcd", nullptr},
        {"most bytes", "IR Camera", "1", "1", maxBytes, nullptr},
        {"no camera", "", "14", "6", "01", "nombre de la cámara"},
        {"camera too long", longName, "14", "6", "01", "nombre de la cámara"},
        {"unit 0", "IR", "0", "6", "01", "la unidad"},
        {"unit 256", "IR", "256", "6", "01", "la unidad"},
        {"unit negative", "IR", "-1", "6", "01", "la unidad"},
        {"unit with text", "IR", "14a", "6", "01", "la unidad"},
        {"empty unit", "IR", "", "6", "01", "la unidad"},
        {"bare 0x", "IR", "14", "0x", "01", "el selector"},
        {"selector 999", "IR", "14", "999", "01", "el selector"},
        {"no bytes", "IR", "14", "6", "", "hexadecimal"},
        {"odd digits", "IR", "14", "6", "010", "hexadecimal"},
        {"not hex", "IR", "14", "6", "0g", "hexadecimal"},
        {"0x prefix on bytes", "IR", "14", "6", "0x01", "hexadecimal"},
        {"spaces", "IR", "14", "6", "01 02", "hexadecimal"},
        {"too many bytes", "IR", "14", "6", maxBytes + "00", "hexadecimal"},
    };
    for (const Case& c : cases) {
        const auto parsed = parseEmitterControl(c.camera, c.unit, c.selector, c.hex);
        if (!c.error) {
            EXPECT_TRUE(parsed.control) << c.what << ": " << parsed.error;
            continue;
        }
        EXPECT_FALSE(parsed.control) << c.what;
        EXPECT_NE(parsed.error.find(c.error), std::string::npos) << c.what << ": " << parsed.error;
    }
    // The word 0x0e is read as 14, and 01FF becomes the bytes 0x01 and 0xff, which hexBytes()
    // writes back in lower case.
    const auto usual = parseEmitterControl("IR", "0x0e", "6", "01FF").control;
    ASSERT_TRUE(usual);
    EXPECT_EQ(usual->unit, 14u);
    EXPECT_EQ(usual->data, (std::vector<std::uint8_t>{0x01, 0xff}));
    EXPECT_EQ(hexBytes(usual->data), "01ff");
}

// A hand-edited file gets no further than the terminal would: bad entries are left out.
TEST(EmitterControlsTest, StoredEntriesThatBreakTheRulesAreLeftOut) {
    // After the good entry come a unit out of range, data that is not hexadecimal, a unit stored
    // as text, a camera stored as a number and an entry that is no object. The types count here:
    // the text "1" is no unit, although the terminal accepts that word.
    sim::MemoryPreferencesDomain domain(PrefDictionary{
        {emitterControlsKey,
         PrefValue::array({{{"camera", "IR"}, {"unit", 14}, {"selector", 6}, {"data", "01"}},
                           {{"camera", "A"}, {"unit", 300}, {"selector", 6}, {"data", "01"}},
                           {{"camera", "B"}, {"unit", 1}, {"selector", 6}, {"data", "zz"}},
                           {{"camera", "C"}, {"unit", "1"}, {"selector", 6}, {"data", "01"}},
                           {{"camera", 5}, {"unit", 1}, {"selector", 6}, {"data", "01"}},
                           "IR 14 6 01"})}});
    const auto controls = emitterControls(domain);
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0], (EmitterControl{"IR", 14, 6, {0x01}}));

    // A value that is not a list at all gives no controls, even though its text reads like a valid
    // entry.
    EXPECT_TRUE(emitterControls(sim::MemoryPreferencesDomain(
                                    PrefDictionary{{emitterControlsKey, "IR 14 6 01"}}))
                    .empty());
}

}  // namespace
}  // namespace ojovela
