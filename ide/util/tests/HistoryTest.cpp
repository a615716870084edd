/*
 * Checks the most-recently-used lists and their storage in an ini file. The lists are reached by
 * index through free functions and so are shared by the whole program, which is why each test
 * clears the table first and frees the lists at its end. New entries go on top, so expected lists
 * read from newest to oldest.
 */
#include "ide/util/History.h"

#include <gtest/gtest.h>

#include "ide/util/StringList.h"

using namespace ide;

TEST(History, AddItemRules) {
    ClearHistoryTable();
    // An empty entry is ignored and does not even create the list.
    AddHistoryItem(hiSearch, "");
    EXPECT_FALSE(HasHistoryList(hiSearch));
    AddHistoryItem(hiSearch, "Alpha");
    AddHistoryItem(hiSearch, "beta");
    AddHistoryItem(hiSearch, "ALPHA");  // differs only in case: moves to the top as given
    EXPECT_EQ(GetHistoryList(hiSearch).Strings(), (std::vector<std::string>{"ALPHA", "beta"}));

    // One more than the limit of 32: "f0" drops off the bottom and "f1" becomes the last entry.
    for (int i = 0; i < 33; ++i) AddHistoryItem(hiOpenFiles, "f" + std::to_string(i));
    auto& files = GetHistoryList(hiOpenFiles);
    EXPECT_EQ(files.Count(), kHistoryLimit);
    EXPECT_EQ(files.Get(0), "f32");
    EXPECT_EQ(files.Get(31), "f1");
    // Moving an entry of a full list to the top pushes nothing out.
    AddHistoryItem(hiOpenFiles, "f10");
    EXPECT_EQ(files.Count(), kHistoryLimit);
    EXPECT_EQ(files.Get(0), "f10");

    // Renaming: B takes A's place; with A absent B is simply added.
    AddHistoryItem(hiOpenProjects, "A");
    AddHistoryItem(hiOpenProjects, "C");
    AddHistoryItem(hiOpenProjects, "B", "A");
    EXPECT_EQ(GetHistoryList(hiOpenProjects).Strings(), (std::vector<std::string>{"B", "C"}));
    AddHistoryItem(hiOpenProjects, "D", "nothere");
    EXPECT_EQ(GetHistoryList(hiOpenProjects).Strings(), (std::vector<std::string>{"D", "B", "C"}));
    FreeHistoryLists();
}

TEST(History, SaveAndLoad) {
    ClearHistoryTable();
    platform::IniFile ini;
    // The stored list is longer than the new one, so saving has to remove leftover entries such as
    // H2.
    ini.Parse("[HistoryLists\\hiSearch]\nCount=3\nH0=one\nH1=old\nH2=older\nH3=stale\n[Other]\nx=1\n");
    AddHistoryItem(hiSearch, "second");
    AddHistoryItem(hiSearch, "first");
    SaveHistoryLists(ini);
    EXPECT_EQ(ini.ReadString("HistoryLists\\hiSearch", "Count"), "2");
    EXPECT_EQ(ini.ReadString("HistoryLists\\hiSearch", "H0"), "first");
    EXPECT_EQ(ini.ReadString("HistoryLists\\hiSearch", "H1"), "second");
    EXPECT_FALSE(ini.KeyExists("HistoryLists\\hiSearch", "H2"));
    EXPECT_FALSE(ini.SectionExists("HistoryLists\\hiReplace"));  // no list, untouched
    EXPECT_EQ(ini.ReadString("Other", "x"), "1");

    platform::IniFile in;
    // Count decides the length: the missing H1 becomes an empty entry, so "c" keeps its position.
    in.Parse("[HistoryLists\\hiOpenProjects]\nCount=3\nH0=a\nH2=c\n[HistoryLists\\hiSearch]\nCount=0\n");
    LoadHistoryLists(in);
    EXPECT_EQ(GetHistoryList(hiOpenProjects).Strings(), (std::vector<std::string>{"a", "", "c"}));
    EXPECT_TRUE(HasHistoryList(hiSearch));  // the existing list stays, emptied
    EXPECT_EQ(GetHistoryList(hiSearch).Count(), 0);
    EXPECT_EQ(HistoryIndexName(hiRemoteClassPath), "hiRemoteClassPath");
    FreeHistoryLists();
}
