// Settings files (the IDE's options, desktop files, Library.INI) are saved
// through IniFile: under each injected fault the old file stays whole and
// the save says it failed, or the new file is whole.
#include <gtest/gtest.h>

#include "platform/IniFile.h"
#include "platform/testing/SaveFaults.h"
#include "platform/testing/TempDir.h"

using namespace platform::testing;

TEST(SaveFaults, IniFile) {
    platform::testfiles::TempDir tmp{"tw_ini_fault"};
    auto path = tmp / "settings.ini";
    platform::IniFile ini;
    SaveUnderTest t;
    t.target = path;
    t.oldBytes = "[Editor]\nFont=Mono\nSize=10\n";
    t.newBytes = "[Editor]\nFont=Mono\nSize=12\n[Keys]\nMap=1\n";
    t.reset = [&] {
        std::string e;
        ASSERT_TRUE(ini.Load(path.string(), e)) << e;
        ini.WriteInteger("Editor", "Size", 12);
        ini.WriteInteger("Keys", "Map", 1);
    };
    t.save = [&](std::string& error) { return ini.Save(error); };
    CheckSaveUnderFaults(t);
}
