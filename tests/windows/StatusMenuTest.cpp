#include "windows/StatusMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ojovela {
namespace {

// The menu's rows in a compact form: title, the key, "[x]"/"[ ]" for a check mark, "(off)" for
// a disabled item, "---" for a separator.
std::vector<std::string> rows(const std::vector<MenuItem>& items) {
    std::vector<std::string> out;
    for (const MenuItem& item : items) {
        if (item.separator) {
            out.push_back("---");
            continue;
        }
        std::string row = item.title;
        if (item.key) row += std::string(" ^") + item.key;
        if (item.checked) row += *item.checked ? " [x]" : " [ ]";
        if (!item.enabled) row += " (off)";
        out.push_back(row);
    }
    return out;
}

struct MenuCase {
    const char* name;
    bool enrolled;
    bool enabled;
    std::vector<std::string> expected;
};

class StatusMenuTest : public ::testing::TestWithParam<MenuCase> {};

TEST_P(StatusMenuTest, ItemsOrderKeysAndStates) {
    EXPECT_EQ(rows(statusMenuItems(GetParam().enrolled, GetParam().enabled)), GetParam().expected);
}

const std::vector<std::string> tail{"---", "Guía de Ojovela…", "Reportar un problema…",
                                    "Ajustes… ^,", "Salir de Ojovela ^q"};

std::vector<std::string> with(std::vector<std::string> head) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

INSTANTIATE_TEST_SUITE_P(
    States, StatusMenuTest,
    ::testing::Values(
        // Whether unlocking is on does not show before a face is enrolled.
        MenuCase{"NotEnrolled", false, true,
                 with({"Ojovela: sin configurar (off)", "---", "Configurar Ojovela…",
                       "Bloquear pantalla ^l"})},
        MenuCase{
            "EnrolledOn", true, true,
            with({"Ojovela: activado (off)", "---", "Desbloquear con Ojovela [x]",
                  "Probar Ojovela… ^t", "Volver a configurar Ojovela…", "Bloquear pantalla ^l"})},
        MenuCase{
            "EnrolledPaused", true, false,
            with({"Ojovela: en pausa (off)", "---", "Desbloquear con Ojovela [ ]",
                  "Probar Ojovela… ^t", "Volver a configurar Ojovela…", "Bloquear pantalla ^l"})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatusMenuActionsTest, EveryItemButTheHeaderAndSeparatorsHasAnAction) {
    for (const MenuItem& item : statusMenuItems(true, true)) {
        if (item.separator || !item.enabled) {
            EXPECT_EQ(item.action, MenuAction::none) << item.title;
        } else {
            EXPECT_NE(item.action, MenuAction::none) << item.title;
        }
    }
    EXPECT_EQ(statusMenuItems(false, true).back().action, MenuAction::quit);
}

}  // namespace
}  // namespace ojovela
