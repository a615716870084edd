/*
 * Keeps a fixed table of encoding names and copies into a caller's list those that a given Java VM
 * accepts, or the whole table when there is no VM.
 */
#include "ide/app/EncodingList.h"

#include "ide/app/ShellSeams.h"

namespace ide::app {

const std::vector<std::string>& EncodingNames() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and callers share one table.
    static const std::vector<std::string> names = {
        "ASCII", "Big5", "Cp037", "Cp1006", "Cp1025", "Cp1026", "Cp1046", "Cp1097", "Cp1098", "Cp1112", "Cp1122",
        "Cp1123", "Cp1124", "Cp1140", "Cp1141", "Cp1142", "Cp1143", "Cp1144", "Cp1145", "Cp1146", "Cp1147", "Cp1148",
        "Cp1149", "Cp1250", "Cp1251", "Cp1252", "Cp1253", "Cp1254", "Cp1255", "Cp1256", "Cp1257", "Cp1258", "Cp1381",
        "Cp1383", "Cp273", "Cp277", "Cp278", "Cp280", "Cp284", "Cp285", "Cp297", "Cp33722", "Cp420", "Cp424", "Cp437",
        "Cp500", "Cp737", "Cp775", "Cp838", "Cp850", "Cp852", "Cp855", "Cp856", "Cp857", "Cp858", "Cp860", "Cp861",
        "Cp862", "Cp863", "Cp864", "Cp865", "Cp866", "Cp868", "Cp869", "Cp870", "Cp871", "Cp874", "Cp875", "Cp918",
        "Cp921", "Cp922", "Cp930", "Cp933", "Cp935", "Cp937", "Cp939", "Cp942", "Cp942C", "Cp943", "Cp943C", "Cp948",
        "Cp949", "Cp949C", "Cp950", "Cp964", "Cp970", "Default", "EUC_CN", "EUC_JP", "EUC_KR", "EUC_TW", "GBK",
        "ISO2022CN", "ISO2022JP", "ISO2022KR", "ISO8859_1", "ISO8859_15_FDIS", "ISO8859_2", "ISO8859_3", "ISO8859_4",
        "ISO8859_5", "ISO8859_6", "ISO8859_7", "ISO8859_8", "ISO8859_9", "JIS0201", "JIS0208", "JIS0212",
        "JISAutoDetect", "Johab", "KOI8_R", "MS874", "MS932", "MS936", "MS949", "MS950", "MacArabic",
        "MacCentralEurope", "MacCroatian", "MacCyrillic", "MacDingbat", "MacGreek", "MacHebrew", "MacIceland",
        "MacRoman", "MacRomania", "MacSymbol", "MacThai", "MacTurkish", "MacUkraine", "SJIS", "TIS620", "UTF8",
        "Unicode"};
    return names;
}

void FillEncodingNames(std::vector<std::string>& items, IJavaVm* vm) {
    // The try block encloses the whole loop, not a single name: if the VM throws at the third
    // name, the first two stay in the list and the remaining names are not asked for. The caller
    // gets no sign of this beyond a shorter list.
    try {
        for (const std::string& name : EncodingNames())
            if (!vm || vm->IsCharsetSupported(name)) items.push_back(name);
    } catch (const std::exception&) {
        // The VM's errors only shorten the list.
    }
}

}  // namespace ide::app
