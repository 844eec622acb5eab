// quorvel-cli -r over one tree of 200 files: the files each command takes,
// in the walk's order (depth first, a folder's entries by their bytes, so
// that "a/..." comes before "a b" and "a-1", which a sort of whole paths
// would put first), what the walk says at its places (a link not followed,
// a FIFO skipped, a folder that cannot be read), the summary and the exit
// status; and the same files and the same output with -j 1 and -j 4.
#include <gtest/gtest.h>

#include <algorithm>
#include <linux/capability.h>
#include <map>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/run_program.h"
#include "support/scratch_folder.h"

namespace {

const std::string cli = QUORVEL_CLI_PATH;

// What the walk meets, in the order it must meet it.
enum class Entry { file, link, fifo, sealed };

struct Walked {
    std::string path; // below the tree
    Entry entry;
};

// Root reads every folder; without the two capabilities that let it, a
// folder of mode 0 stops it as it stops anyone. Dropped from the bounding
// set, they are gone for every program this test starts.
bool canseal()
{
    if (geteuid() != 0)
        return true;
    return prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0 &&
           prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) == 0;
}

// The tree: 200 regular files, a link to a file and one to a folder, a
// FIFO, a folder no one may read (when that can be made), and files that
// quorvel wrote, which no command below takes (a key set ends in "_c3" too).
std::vector<Walked> maketree(const std::string& root, bool sealed)
{
    std::vector<Walked> walk;
    const auto file = [&](const std::string& path) {
        const std::string full = root + "/" + path;
        for (std::size_t at = full.find('/', root.size() + 1); at != std::string::npos; at = full.find('/', at + 1))
            mkdir(full.substr(0, at).c_str(), 0755);
        // Longer than one block, so that -v has no padding to warn of.
        std::string content;
        while (content.size() < 100)
            content += path + " " + std::to_string(walk.size()) + "\n";
        ScratchFolder::writeall(full, content);
        walk.push_back({path, Entry::file});
    };
    mkdir(root.c_str(), 0755);
    file("a/deep/er/most");
    file("a/\xc3\xbc.txt");
    file("a b");
    file("a-1");
    for (int d = 0; d < 13; ++d) {
        for (int f = 0; f < 15; ++f) {
            char name[32];
            std::snprintf(name, sizeof name, "bulk/d%02d/f%02d.txt", d, f);
            file(name);
            if (d == 3 && f == 14) {
                EXPECT_EQ(symlink("../d04", (root + "/bulk/d03/to d04").c_str()), 0);
                walk.push_back({"bulk/d03/to d04", Entry::link});
            }
        }
    }
    mkdir((root + "/keys").c_str(), 0755);
    ScratchFolder::writeall(root + "/keys/k.r_key_c3", "not read");
    ScratchFolder::writeall(root + "/keys/k.r_exp", "not read");
    EXPECT_EQ(symlink("a-1", (root + "/link").c_str()), 0);
    walk.push_back({"link", Entry::link});
    ScratchFolder::writeall(root + "/old_rsa", "not read");
    mkfifo((root + "/pipe").c_str(), 0644);
    walk.push_back({"pipe", Entry::fifo});
    if (sealed) {
        mkdir((root + "/sealed").c_str(), 0755);
        ScratchFolder::writeall(root + "/sealed/secret", "never seen");
        chmod((root + "/sealed").c_str(), 0);
        walk.push_back({"sealed", Entry::sealed});
    }
    file("\xc3\xa4/\xe6\x97\xa5\xe6\x9c\xac \xe8\xaa\x9e.txt");
    return walk;
}

// A command of the table: what it prints for a file and says of it with -v.
struct Command {
    std::string name;
    std::vector<std::string> words; // after "-r -v -j N"
    std::string out;                // for each file, "@" its path
    std::string verbose;            // the start of its -v line, or empty
    bool special;                   // takes files by the FIFO's name
    std::string verb;
};

std::string fill(const std::string& pattern, const std::string& path)
{
    std::string out;
    for (const char c : pattern)
        out += c == '@' ? path : std::string(1, c);
    return out;
}

struct Said {
    int status;
    std::string out, err;
    bool operator==(const Said&) const = default;
};

// The -v line of a file without its figures and time, which vary.
std::string plain(const std::string& err)
{
    std::string out;
    for (std::size_t at = 0; at < err.size();) {
        std::size_t end = err.find('\n', at);
        end = end == std::string::npos ? err.size() : end + 1;
        std::string line = err.substr(at, end - at);
        if (const std::size_t read = line.find(": read "); read != std::string::npos && line.ends_with(" s\n"))
            line = line.substr(0, read) + ": read\n";
        out += line;
        at = end;
    }
    return out;
}

} // namespace

TEST(CliWalk, EveryCommandTakesItsFilesInTheWalksOrderAlikeForOneAndFourThreads)
{
    const bool sealed = canseal();
    ScratchFolder keys;
    ScratchFolder::writeall(keys / "pass", "violin tundra gravel oxidize\n"); // strong: no warning
    ASSERT_EQ(runprogram({cli, "keygen", "-q", "--id", "k", "--bits", "1024", "--passphrase-file", keys / "pass",
                          "--out-dir", keys.path()})
                  .status,
              0);
    const std::vector<std::string> pass = {"--passphrase-file", keys / "pass"};
    std::vector<Command> commands = {
        {"encipher", {"--remove"}, "enciphered: @ -> @_c3 (@ removed)", "@", true, "enciphered"},
        {"decipher", {"--remove"}, "deciphered: @_c3 -> @ (@_c3 removed)", "@_c3", false, "deciphered"},
        {"hash", {}, "@.sig written", "@", true, "hashed"},
        {"check", {}, "@: OK", "", false, "matched"},
        {"sign", {"--key", keys / "k.r_key_c3"}, "signed: @ -> @.rsg", "@", true, "signed"},
        {"verify", {"--key", keys / "k.r_exp"}, "@: OK", "", false, "verified"},
        {"digest", {}, "", "", true, "digested"},
    };
    for (Command& c : commands)
        if (c.name == "encipher" || c.name == "decipher" || c.name == "sign")
            c.words.insert(c.words.end(), pass.begin(), pass.end());

    std::map<std::string, std::vector<Said>> transcripts;
    std::map<std::string, std::vector<std::string>> treenames;
    for (const std::string jobs : {"1", "4"}) {
        SCOPED_TRACE("-j " + jobs);
        ScratchFolder dir;
        const std::vector<Walked> walk = maketree(dir / "tree", sealed);
        struct Unseal {
            std::string folder;
            ~Unseal() { chmod(folder.c_str(), 0755); }
        } unseal{dir / "tree/sealed"};
        const auto before = dir.fullsnapshot();
        std::vector<std::string> files;
        for (const Walked& w : walk)
            if (w.entry == Entry::file)
                files.push_back("tree/" + w.path);
        ASSERT_EQ(files.size(), 200u);

        const auto run = [&](const std::vector<std::string>& words) {
            std::vector<std::string> argv = {cli};
            argv.insert(argv.end(), words.begin(), words.end());
            const ProgramResult r = runprogram(argv, "", dir.path());
            transcripts[jobs].push_back({r.status, r.out, plain(r.err)});
            return transcripts[jobs].back();
        };
        for (const Command& c : commands) {
            SCOPED_TRACE(c.name);
            std::vector<std::string> words = {c.name, "-r", "-v", "-j", jobs};
            words.insert(words.end(), c.words.begin(), c.words.end());
            words.push_back("tree");
            const Said got = run(words);
            std::string out, err;
            if (c.name == "digest") {
                // As if each file had been named on the command line.
                std::vector<std::string> named = {cli, "digest"};
                named.insert(named.end(), files.begin(), files.end());
                out = runprogram(named, "", dir.path()).out;
            }
            for (const Walked& w : walk) {
                const std::string path = "tree/" + w.path;
                switch (w.entry) {
                case Entry::file:
                    out += c.out.empty() ? "" : fill(c.out, path) + "\n";
                    err += c.verbose.empty() ? "" : "quorvel-cli: " + fill(c.verbose, path) + ": read\n";
                    break;
                case Entry::link: err += "quorvel-cli: " + path + ": is a symbolic link; not followed\n"; break;
                case Entry::fifo: err += c.special ? "quorvel-cli: " + path + ": is a FIFO; skipped\n" : ""; break;
                case Entry::sealed:
                    err += "quorvel-cli: " + path + ": cannot read the folder: Permission denied\n";
                    break;
                }
            }
            err += "quorvel-cli: 200 files " + c.verb + ", 0 failed" + (sealed ? ", 1 folder not read" : "") + "\n";
            EXPECT_EQ(got.status, sealed ? 1 : 0);
            EXPECT_EQ(got.out, out);
            EXPECT_EQ(got.err, err);
            if (c.name == "decipher") { // back to what it was, nothing left of the walk's work
                EXPECT_EQ(dir.fullsnapshot(), before);
            }
        }

        // One changed file fails where it stands; a run with nothing wrong
        // ends without a summary unless -v asks for it.
        ScratchFolder::writeall(dir / "tree/a b", "changed\n");
        const Said changed = run({"check", "-r", "-j", jobs, "tree"});
        EXPECT_EQ(changed.status, 1);
        std::string out;
        for (const std::string& f : files)
            out += f + (f == "tree/a b" ? ": FAILED\n" : ": OK\n");
        EXPECT_EQ(changed.out, out);
        EXPECT_EQ(changed.err, std::string(sealed ? "quorvel-cli: tree/sealed: cannot read the folder: Permission denied\n"
                                                  : "") +
                                   "quorvel-cli: WARNING: 1 computed checksum did NOT match\n"
                                   "quorvel-cli: 199 files matched, 1 failed" +
                                   (sealed ? ", 1 folder not read" : "") + "\n");
        const Said fine = run({"check", "-r", "-j", jobs, "tree/bulk/"});
        EXPECT_EQ(fine.status, 0);
        EXPECT_EQ(fine.err, "");
        EXPECT_EQ(std::count(fine.out.begin(), fine.out.end(), '\n'), 195);
        EXPECT_TRUE(fine.out.starts_with("tree/bulk/d00/f00.txt: OK\n")) << fine.out.substr(0, 80);
        for (const auto& [name, state] : dir.fullsnapshot())
            treenames[jobs].push_back(name);
    }
    EXPECT_EQ(transcripts["1"], transcripts["4"]);
    EXPECT_EQ(treenames["1"], treenames["4"]);
}

TEST(CliWalk, AFolderNeedsTheOptionAndTheOptionNoOutputName)
{
    ScratchFolder dir;
    mkdir((dir / "tree").c_str(), 0755);
    ScratchFolder::writeall(dir / "tree/file", "data");
    ScratchFolder::writeall(dir / "pass", "violin tundra gravel oxidize");
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"hash", "tree"}, 1, "quorvel-cli: tree: is a folder\n"},
        {{"encipher", "--passphrase-file", "pass", "-r", "-o", "x", "tree"}, 2,
         "quorvel-cli: encipher: -o/--output and -r/--recursive exclude each other\n"
         "Try 'quorvel-cli help encipher'.\n"},
        {{"digest", "-c", "-r", "tree"}, 2,
         "quorvel-cli: digest: -r/--recursive is not for reading lists (--check)\n"
         "Try 'quorvel-cli help digest'.\n"},
        {{"hide", "-r", "--passphrase-file", "pass", "tree"}, 2,
         "quorvel-cli: hide: unknown option '-r'\nTry 'quorvel-cli help hide'.\n"},
        // Nothing of its kind in the tree: nothing to do, and -v says so.
        {{"decipher", "-r", "-v", "--passphrase-file", "pass", "tree"}, 0,
         "quorvel-cli: 0 files deciphered, 0 failed\n"},
        {{"check", "-r", "tree", "missing"}, 1,
         "quorvel-cli: missing: not a signature file name (FILE.sig expected)\n"
         "quorvel-cli: 0 files matched, 1 failed\n"},
    };
    const auto before = dir.fullsnapshot();
    for (const Case& c : cases) {
        std::vector<std::string> argv = {cli};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        const ProgramResult r = runprogram(argv, "", dir.path());
        EXPECT_EQ(r.status, c.status) << c.words.front();
        EXPECT_EQ(r.err, c.err) << c.words.front();
        EXPECT_EQ(r.out, "") << c.words.front();
    }
    EXPECT_EQ(dir.fullsnapshot(), before);
}
