// quorvel-cli digest --check, run as the real program on lists that digest
// itself wrote and on lists made faulty by hand: results, summaries and exit
// status in sha256sum -c's words.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scratch_folder.h"

namespace {

// Runs the built command-line program on check lists in a scratch folder and compares standard
// output, standard error and exit status exactly. The fixture first writes four data files and has
// the program digest them, so the lists are made of lines it really printed. Test texts hold keys
// such as {a}; expand puts the printed lines in their place, and renamed pairs one file's digest
// with another name to fake a change or a missing file. The tests write the result to the file
// list and run digest --check on it.
const std::string cli = QUORVEL_CLI_PATH;

struct ListCase {
    const char* what;
    std::string list; // the file "list"; "{a}" stands for digest's line of a, and so on
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
    // Goes through expand just as the list does. It comes last and is empty by default, so that
    // only the cases reading "-" have to give it.
    std::string input = {};
};

class CliChecklist : public ::testing::Test {
protected:
    // Each file repeats the first letter of its name, so b and back\slash both hold only the
    // letter b and differ just in length, 150 against 120 bytes.
    CliChecklist()
    {
        // Above 65 bytes each, so that no small-file warning joins the output.
        for (const auto& [name, size] : std::map<std::string, int>{
                 {"a", 100}, {"b", 150}, {"back\\slash", 120}, {"new\nline", 110}})
            ScratchFolder::writeall(dir / name, std::string(static_cast<std::size_t>(size), name[0]));
        struct Named {
            const char* key;
            const char* name;
        };
        for (const Named& named : {Named{"{a}", "a"}, Named{"{b}", "b"}, Named{"{bs}", "back\\slash"},
                                   Named{"{nl}", "new\nline"}}) {
            const std::string key = named.key, name = named.name;
            const ProgramResult r = run({"digest", name});
            // ASSERT_ macros cannot be used in a constructor, so a failed run is recorded here and
            // the construction goes on.
            EXPECT_EQ(r.status, 0) << r.err;
            // The whole output is kept with its line end, which is why keys can stand side by side
            // in a list, as in {a}{b}.
            lines[key] = r.out;
        }
    }

    ProgramResult run(const std::vector<std::string>& args, const std::string& input = {})
    {
        std::vector<std::string> words{cli};
        words.insert(words.end(), args.begin(), args.end());
        return runprogram(words, input, dir.path());
    }

    // Replaces the keys one occurrence at a time and searches again from the start, so {a}{a}
    // takes two turns. A line that contained its own key would keep the loop going for ever.
    std::string expand(std::string text) const
    {
        for (const auto& [key, line] : lines)
            for (std::size_t at; (at = text.find(key)) != std::string::npos;)
                text.replace(at, key.size(), line);
        return text;
    }

    // digest's line of `of` with its name replaced by `name`.
    std::string renamed(const std::string& of, const std::string& name) const
    {
        // at instead of [], because the method is const and an unknown key should throw rather
        // than give an empty line.
        const std::string& line = lines.at(of);
        // Keeps everything up to and including the two spaces after the digest. The new name goes
        // in unescaped, so it must hold no backslash or line end.
        return line.substr(0, line.find("  ") + 2) + name + "\n";
    }

    ScratchFolder dir;
    std::map<std::string, std::string> lines;
};

TEST_F(CliChecklist, ListsAreCheckedInSha256sumsWords)
{
    // Both carry a's digest: one names b, whose content differs, the other a file that is not
    // there.
    const std::string changed = renamed("{a}", "b"), gone = renamed("{a}", "gone");
    const std::string w = "quorvel-cli: WARNING: ";
    const std::string digitsofa = lines["{a}"].substr(0, lines["{a}"].find(' '));
    const std::vector<ListCase> cases = {
        {"good, escaped names too", "{a}{b}{bs}{nl}", {"-c", "list"},
         "a: OK\nb: OK\nback\\slash: OK\n\\new\\nline: OK\n", "", 0},
        {"the other spellings sha256sum reads", digitsofa + " *a\n" + digitsofa + " a\r\n", {"--check", "list"},
         "a: OK\na: OK\n", "", 0},
        {"changed", "{a}" + changed, {"-c", "list"}, "a: OK\nb: FAILED\n", w + "1 computed checksum did NOT match\n",
         1},
        {"changed twice", changed + changed, {"-c", "list"}, "b: FAILED\nb: FAILED\n",
         w + "2 computed checksums did NOT match\n", 1},
        {"missing", "{a}" + gone, {"-c", "list"}, "a: OK\ngone: FAILED open or read\n",
         "quorvel-cli: gone: No such file or directory\n" + w + "1 listed file could not be read\n", 1},
        {"missing twice, a folder", gone + renamed("{a}", "."), {"-c", "list"},
         "gone: FAILED open or read\n.: FAILED open or read\n",
         "quorvel-cli: gone: No such file or directory\nquorvel-cli: .: is a folder, not a data file\n" + w +
             "2 listed files could not be read\n",
         1},
        {"missing, ignored", "{a}" + gone, {"-c", "--ignore-missing", "list"}, "a: OK\n", "", 0},
        {"only missing, ignored", gone, {"-c", "--ignore-missing", "list"}, "",
         "quorvel-cli: list: no file was verified\n", 1},
        {"malformed", "{a}junk\n\n# a comment\n{b}", {"-c", "list"}, "a: OK\nb: OK\n",
         w + "1 line is improperly formatted\n", 0},
        {"malformed, strict", "{a}junk\n{b}", {"-c", "--strict", "list"}, "a: OK\nb: OK\n",
         w + "1 line is improperly formatted\n", 1},
        {"malformed, warned", "{a}junk\n\\" + digitsofa + "  bad\\qescape\n" + digitsofa + "  \n" + digitsofa +
             std::string("  a\0b\n", 6),
         {"-c", "-w", "list"}, "a: OK\n",
         "quorvel-cli: list: 2: improperly formatted checksum line\n"
         "quorvel-cli: list: 3: improperly formatted checksum line\n"
         "quorvel-cli: list: 4: improperly formatted checksum line\n"
         "quorvel-cli: list: 5: improperly formatted checksum line\n" +
             w + "4 lines are improperly formatted\n",
         0},
        {"nothing but malformed", "junk\n", {"-c", "list"}, "",
         "quorvel-cli: list: no properly formatted checksum lines found\n", 1},
        {"status is silent", "{a}" + changed + gone + "junk\n", {"-c", "--status", "list"}, "",
         "quorvel-cli: gone: No such file or directory\n", 1},
        {"status, all good", "{a}{nl}", {"-c", "--status", "list"}, "", "", 0},
        {"quiet keeps the failures", "{a}" + changed, {"-c", "-q", "list"}, "b: FAILED\n",
         w + "1 computed checksum did NOT match\n", 1},
        {"standard input", "", {"-c", "-"}, "a: OK\nb: OK\n", "", 0, "{a}{b}"},
        {"standard input, malformed", "", {"-c", "-"}, "",
         "quorvel-cli: standard input: no properly formatted checksum lines found\n", 1, "junk\n"},
        {"a list that is not there", "{a}", {"-c", "list", "nolist"}, "a: OK\n",
         "quorvel-cli: nolist: No such file or directory\n", 1},
        {"check options without --check", "", {"--status", "a"}, "",
         "quorvel-cli: digest: option '--status' is only for reading lists (--check)\n"
         "Try 'quorvel-cli help digest'.\n",
         2},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The list is written anew for each case; the data files stay as the constructor left
        // them.
        ScratchFolder::writeall(dir / "list", expand(c.list));
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "digest");
        const ProgramResult r = run(args, expand(c.input));
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

TEST_F(CliChecklist, SeveralThreadsKeepTheListsOrder)
{
    // Not the order in which the files were made, and a stands in it twice, so sorted or merged
    // results would show.
    ScratchFolder::writeall(dir / "list", expand("{nl}{b}{a}{bs}{a}"));
    const ProgramResult r = run({"digest", "-c", "-j", "4", "list"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Results must come in the list's order, whichever thread finishes first.
    EXPECT_EQ(r.out, "\\new\\nline: OK\nb: OK\na: OK\nback\\slash: OK\na: OK\n");
}

} // namespace
