// The description files the installation ships in data\menu\: every page
// parses, every GOTO leads to a shipped page, every CHOOSE option gives one
// value per key, and on a first start (the defaults table) every CHOOSE whose
// keys the table holds shows one of its options rather than "?".
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "core/Settings.h"
#include "app/Zelt.h"
#include "ui/Menu.h"

#ifndef ZELT_MENU_DIR
#error "ZELT_MENU_DIR names the shipped menu files"
#endif

namespace {

const char* const kPages[] = {"menu", "display", "osd", "targets", "network", "logging"};

std::string readPage(const std::string& name) {
    std::ifstream in(std::string(ZELT_MENU_DIR) + "/" + name + ".txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t countOf(const std::string& text, char c) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), c));
}

TEST(ShippedMenus, EveryPageIsWellFormed) {
    CSettings fresh;
    writeDefaults(fresh);
    const std::set<std::string> pages(std::begin(kPages), std::end(kPages));
    for (const char* page : kPages) {
        SCOPED_TRACE(page);
        const std::string text = readPage(page);
        ASSERT_FALSE(text.empty());
        const MenuFile file = parseMenuFile(text);
        EXPECT_FALSE(file.title.empty());
        ASSERT_FALSE(file.items.empty());
        EXPECT_EQ(file.items.back().type, "BACK");
        for (const MenuItem& item : file.items) {
            SCOPED_TRACE(item.label);
            EXPECT_TRUE(item.type == "GOTO" || item.type == "CHOOSE" || item.type == "BACK");
            if (item.type == "GOTO") {
                EXPECT_EQ(pages.count(item.target), 1u);
            }
            if (item.type != "CHOOSE") continue;
            const size_t keys = countOf(item.target, ';');
            ASSERT_GT(keys, 0u);
            ASSERT_GE(chooseCount(item.data), 2);
            std::stringstream options(item.data);
            std::string option;
            while (std::getline(options, option, '|')) {
                SCOPED_TRACE(option);
                ASSERT_NE(option.find('='), std::string::npos);
                EXPECT_EQ(countOf(option.substr(option.find('=')), ';'), keys);
            }
            const std::string firstKey = item.target.substr(0, item.target.find(';'));
            if (fresh.getString(firstKey.c_str(), nullptr)) {
                EXPECT_GE(chooseIndex(item.target, item.data, &fresh), 0);
                EXPECT_EQ(menuItemRow(item, &fresh).size(), 33u);
            }
        }
    }
}

} // namespace
