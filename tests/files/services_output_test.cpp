// Every file service against every kind of output name that must not be
// written: refused, told why, and the folder exactly as before; and the
// permissions that outputs take from their sources.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "files/cipherfile.h"
#include "files/hashfile.h"
#include "files/outputfile.h"
#include "support/c3format.h"
#include "support/recording_sink.h"
#include "support/scratch_folder.h"

namespace {

// Runs the enciphering, deciphering and signature services against output names they have to
// refuse, then follows permission bits from source to output. Each refusal case gets a fresh
// scratch folder: the input is made, the bad thing is planted at the output name, a snapshot is
// taken, the service runs through a common callable, and the snapshot must still match. The two
// cipher services are judged by the OutputProblem they report, the signature service by its
// message.
mode_t modeof(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    // The mask drops the file type bits, so a regular file with st_mode 0100600 compares equal to
    // 0600.
    return st.st_mode & 07777;
}

// Puts the bad kind of thing at `path`; false where this system does not allow it.
bool plant(const std::string& kind, const std::string& path)
{
    // The link targets are relative and resolve inside the scratch folder, so "other" and "sub"
    // must be made before planting; nothing makes "nowhere", which keeps the second link dangling.
    if (kind == "symlink to a file")
        return symlink("other", path.c_str()) == 0;
    if (kind == "dangling symlink")
        return symlink("nowhere", path.c_str()) == 0;
    if (kind == "symlink to a folder")
        return symlink("sub", path.c_str()) == 0;
    if (kind == "folder")
        return mkdir(path.c_str(), 0755) == 0;
    if (kind == "fifo")
        return mkfifo(path.c_str(), 0644) == 0;
    if (kind == "device")
        return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    ScratchFolder::writeall(path, "an output written earlier");
    // Both file kinds end here with the same content; only the write-protected one also depends on
    // chmod succeeding.
    return kind != "write-protected file" || chmod(path.c_str(), 0444) == 0;
}

struct Service {
    const char* name;
    std::string input;  // made before each case
    std::string output; // where the bad thing is put
    std::function<bool(const ScratchFolder&, bool replace, OutputProblem& problem)> run;
};

} // namespace

TEST(ServiceOutputs, EveryServiceRefusesEveryBadOutputName)
{
    // Builds the callable for one cipher direction. The inner lambda copies enc and input, because
    // the parameters are gone by the time the test loop calls it.
    const auto cipher = [](bool enc, const std::string& input) {
        return [enc, input](const ScratchFolder& dir, bool replace, OutputProblem& problem) {
            const Outcome r = callservice(enc, dir / input, oneByteKey, 1, half, replace);
            problem = r.detail.output;
            return r.ok;
        };
    };
    const Service services[] = {
        {"ciphfile", "data", "data_c3", cipher(true, "data")},
        {"deciphfile", "data_c3", "data", cipher(false, "data_c3")},
        {"writesignature", "data", "data.sig",
         [](const ScratchFolder& dir, bool, OutputProblem& problem) {
             problem = OutputProblem::none; // told through its message instead
             return writesignature(wxString::FromUTF8(dir / "data"));
         }},
    };
    struct Case {
        const char* kind;
        OutputProblem problem;
        bool replace;
    };
    const Case cases[] = {
        {"symlink to a file", OutputProblem::symlink, true},   {"dangling symlink", OutputProblem::symlink, true},
        {"symlink to a folder", OutputProblem::symlink, true}, {"folder", OutputProblem::folder, true},
        {"fifo", OutputProblem::fifo, true},                   {"device", OutputProblem::device, true},
        {"write-protected file", OutputProblem::writeprotected, true},
        {"existing file", OutputProblem::exists, false},
    };
    for (const Service& service : services) {
        for (const Case& c : cases) {
            const bool sig = std::string(service.name) == "writesignature";
            if (sig && !c.replace)
                continue; // the signature file is replaced as a matter of course
            SCOPED_TRACE(std::string(service.name) + ": " + c.kind);
            ScratchFolder dir;
            ScratchFolder::writeall(dir / "data", std::string(300, 'd'));
            // Enciphering in every case gives the deciphering row a real input. Whichever of data
            // and data_c3 is the output name is removed again, since symlink, mkdir, mkfifo and
            // mknod fail on a name that exists.
            ASSERT_TRUE(encipher(dir / "data", oneByteKey).ok);
            if (service.input == "data_c3") {
                ASSERT_EQ(std::remove((dir / "data").c_str()), 0);
            }
            ScratchFolder::writeall(dir / "other", "another file");
            ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
            if (service.output == "data_c3") {
                ASSERT_EQ(std::remove((dir / "data_c3").c_str()), 0);
            }
            if (!plant(c.kind, dir / service.output))
                continue; // not allowed here (a device node needs root)
            // Taken after planting, so the planted thing is itself part of what must stay
            // unchanged.
            const auto before = dir.fullsnapshot();
            RecordingSink sink;
            OutputProblem problem = OutputProblem::none;
            EXPECT_FALSE(service.run(dir, c.replace, problem));
            if (sig)
                EXPECT_EQ(sink.texts(), std::vector<std::string>{"hashtext not opened"});
            else
                EXPECT_EQ(problem, c.problem);
            EXPECT_EQ(dir.fullsnapshot(), before);
        }
    }
}

TEST(ServiceOutputs, PermissionsFollowTheSource)
{
    // Under the common umask 022 a plainly created file gets 0644, which is none of these modes,
    // so a match shows that the mode was carried over.
    for (mode_t mode : {0600u, 0640u, 0604u}) {
        SCOPED_TRACE(mode);
        ScratchFolder dir;
        const std::string plain = dir / "private";
        ScratchFolder::writeall(plain, "for my eyes only");
        ASSERT_EQ(chmod(plain.c_str(), mode), 0);
        ASSERT_TRUE(callservice(true, plain, oneByteKey, 1, half, false).ok);
        EXPECT_EQ(modeof(plain + "_c3"), mode);
        ASSERT_TRUE(writesignature(wxString::FromUTF8(plain)));
        EXPECT_EQ(modeof(plain + ".sig"), mode);
        // The deciphering call below does not replace, so the plain file has to go first; its mode
        // can then come only from the _c3 file.
        ASSERT_EQ(std::remove(plain.c_str()), 0);
        ASSERT_TRUE(callservice(false, plain + "_c3", oneByteKey, 1, half, false).ok);
        EXPECT_EQ(modeof(plain), mode);
        EXPECT_EQ(ScratchFolder::readall(plain), "for my eyes only");
    }
    // A replaced output is never left wider than its source.
    ScratchFolder dir;
    const std::string plain = dir / "p";
    ScratchFolder::writeall(plain, "x");
    ASSERT_EQ(chmod(plain.c_str(), 0600), 0);
    ScratchFolder::writeall(plain + "_c3", "an old, readable copy");
    // The old output starts at 0644, wider than its 0600 source, so keeping the old file's mode
    // would fail the last check.
    ASSERT_EQ(chmod((plain + "_c3").c_str(), 0644), 0);
    ASSERT_TRUE(callservice(true, plain, oneByteKey, 1, half, true).ok);
    EXPECT_EQ(modeof(plain + "_c3"), 0600u);
}
