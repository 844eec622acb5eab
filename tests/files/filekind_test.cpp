#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/filekind.h"

TEST(FileKind, IsToldByTheNamesLastEnding)
{
    struct Case {
        std::string path;
        FileKind kind;
    };
    const std::vector<Case> cases = {
        {"report.pdf_c3", FileKind::enciphered},
        {"/home/u/notes_c3", FileKind::enciphered},
        {"report.pdf_rsa", FileKind::hybrid},
        {"report.pdf.sig", FileKind::signature},
        {"report.pdf.rsg", FileKind::rsasignature},
        {"alice.r_exp", FileKind::publickey},
        {"alice.r_key_c3", FileKind::keyset},
        {"keys/alice.r_key_c3", FileKind::keyset},
        {"report.pdf", FileKind::other},
        {"report.pdf_p", FileKind::other},
        // Only the last ending counts.
        {"report.pdf_c3.sig", FileKind::signature},
        {"report.pdf.sig_c3", FileKind::enciphered},
        {"alice.r_exp_rsa", FileKind::hybrid},
        {"alice.r_key_c3.rsg", FileKind::rsasignature},
        {"x.r_key", FileKind::other},
        // Byte for byte: no other case, no ending inside the name.
        {"REPORT.SIG", FileKind::other},
        {"report_C3", FileKind::other},
        {"report_c3.txt", FileKind::other},
        {"reportc3", FileKind::other},
        {"report.sig.", FileKind::other},
        // An ending alone is no name of that kind, not even in a folder of
        // that kind.
        {"_c3", FileKind::other},
        {"/tmp/.sig", FileKind::other},
        {".r_key_c3", FileKind::enciphered}, // no id: ".r_key" enciphered
        {"a_c3/b", FileKind::other},
        {"a_c3/", FileKind::other},
        {"", FileKind::other},
        // Names outside ASCII are bytes like any other.
        {"Pr\xc3\xbc" "fung_c3", FileKind::enciphered},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filekind(c.path), c.kind) << c.path;
}
