// Encipherment in memory against the file services, and key sets: their
// text, writing and loading, and every refusal with its message.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "files/cipherfile.h"
#include "files/integrity.h"
#include "files/keyset.h"
#include "files/outputfile.h"
#include "numtheory/decimal.h"
#include "publickey/testkeys.h"
#include "support/c3format.h"
#include "support/recording_sink.h"
#include "support/scratch_folder.h"

namespace {

const std::string passphrase = "correct horse";

std::string decimalof(const mpz_class& z) { return z.get_str(10); }

// Copies by size, not up to a zero byte, so data with zeros inside compares in full.
std::string textof(const SecretBytes& b) { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); }

std::string stringof(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

// The plain stream with the filler (after the header and the tag field, up
// to the data) blotted out: what two encipherments of the same bytes must
// have in common.
Bytes withoutfiller(Bytes stream, std::size_t length)
{
    // The header's length grows with the digits of the data length: "si3:80 " is 7 bytes,
    // "si3:1000 " is 9.
    const std::size_t header = std::string("si3:" + std::to_string(length) + " ").size();
    // The data ends the stream, so its start is counted from the back. The stream must be at least
    // length bytes long, or the unsigned subtraction wraps round.
    const std::size_t datastart = stream.size() - length;
    // The tag field is left standing, so two streams whose tags differ still compare as different.
    // Where no filler lies between tag and data the loop does nothing.
    for (std::size_t i = header + tagfieldlen; i < datastart; ++i)
        stream[i] = 0;
    return stream;
}

TEST(MemoryCipher, SameStreamAsTheFileServiceAndEachReadsTheOther)
{
    ScratchFolder dir;
    // A fixed seed gives the same sequence on each run, so a length that fails can be tried again.
    std::mt19937 gen(11);
    const Format format(passphrase);
    // Length 0 is among them: header and tag must make the round trip with no data behind them.
    for (const std::size_t length : {0u, 1u, 80u, 81u, 210u, 211u, 1000u}) {
        SCOPED_TRACE(length);
        const std::string data = randomcontent(gen, length);
        const std::string file = dir / "data";
        ScratchFolder::writeall(file, data);
        ASSERT_TRUE(encipher(file, passphrase).ok);
        const std::string fromfile = ScratchFolder::readall(file + "_c3");

        std::vector<std::uint8_t> frommemory;
        ASSERT_TRUE(ciphbytes(bytes(data), data.size(), bytes(passphrase), static_cast<std::int32_t>(passphrase.size()),
                              rounds, passes, half, 1, frommemory));
        // The sizes are settled before the streams are compared, because withoutfiller finds the
        // data by counting back from the end.
        ASSERT_EQ(frommemory.size(), blocksfor(length) * block);
        ASSERT_EQ(fromfile.size(), frommemory.size());
        // Header, marker, tag and data agree; only the random filler differs.
        const Bytes a = format.plainstream(fromfile, true);
        // Both forms are opened with the test's own Format object, not with the services under
        // test, so an error shared by enciphering and deciphering cannot hide.
        const Bytes b = format.plainstream(stringof(frommemory), true);
        EXPECT_EQ(withoutfiller(a, length), withoutfiller(b, length));

        // The file service deciphers the memory form, and the memory form the file.
        ScratchFolder::writeall(file + "_c3", stringof(frommemory));
        ASSERT_TRUE(decipher(file + "_c3", passphrase).ok);
        EXPECT_EQ(ScratchFolder::readall(file), data);
        SecretBytes back;
        CipherOutcome outcome;
        // Here fromfile still holds the file service's own stream, since it was read before the
        // file on disk was overwritten with the memory form.
        ASSERT_TRUE(deciphbytes(bytes(fromfile), fromfile.size(), bytes(passphrase),
                                static_cast<std::int32_t>(passphrase.size()), rounds, passes, half, 1, back, &outcome));
        EXPECT_TRUE(outcome.tagged);
        EXPECT_EQ(textof(back), data);
    }
}

TEST(MemoryCipher, RefusalsLeaveNothingAndShowNothing)
{
    std::mt19937 gen(12);
    const std::string data = randomcontent(gen, 300);
    std::vector<std::uint8_t> c;
    ASSERT_TRUE(ciphbytes(bytes(data), data.size(), bytes(passphrase), static_cast<std::int32_t>(passphrase.size()),
                          rounds, passes, half, 1, c));
    struct Case {
        const char* what;
        std::string input;
        std::string key;
        bool damaged;
    };
    std::string flipped = stringof(c);
    flipped[2 * block + 5] ^= 1; // a data block: the header survives, the tag does not
    // The damaged flag parts two kinds of refusal. A flipped block and a surplus byte count as
    // damage; a wrong key, a missing block and empty input do not, and the flag cannot tell those
    // three apart.
    const std::vector<Case> cases = {
        {"wrong passphrase", stringof(c), "correct horsf", false},
        {"damaged block", flipped, passphrase, true},
        {"one block short", stringof(c).substr(0, c.size() - block), passphrase, false},
        {"a byte after the last block", stringof(c) + "x", passphrase, true},
        {"empty", "", passphrase, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        RecordingSink sink;
        SecretBytes out;
        // Filled with three bytes first, so that the check for empty below proves a refusal clears
        // what the caller's buffer held.
        ASSERT_TRUE(out.assign(3));
        CipherOutcome outcome;
        EXPECT_FALSE(deciphbytes(bytes(k.input), k.input.size(), bytes(k.key), static_cast<std::int32_t>(k.key.size()),
                                 rounds, passes, half, 1, out, &outcome));
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(outcome.damaged, k.damaged);
        // The refusal is told through the return value and the outcome alone; whoever calls has to
        // tell the user.
        EXPECT_TRUE(sink.messages.empty());
    }
    SecretBytes out;
    // A passphrase length of 0 is refused although the pointer is valid. The outcome is left out,
    // as it is optional.
    EXPECT_FALSE(deciphbytes(c.data(), c.size(), bytes(passphrase), 0, rounds, passes, half, 1, out));
    // The vector c is input and output at once, and the refusal empties it, so the ciphertext it
    // held is gone afterwards. The 25 stands where the other calls pass half.
    EXPECT_FALSE(ciphbytes(c.data(), c.size(), bytes(passphrase), 1, rounds, passes, 25, 1, c));
    EXPECT_TRUE(c.empty());
}

// A key of state 3 with the numbers of a GMP-made key.
struct KeyFixture : ::testing::Test {
    // Members are built in the order of their declaration, and records is built from k, so k must
    // stay declared first. GoogleTest makes a new fixture for each test, so a change to a key in
    // one does not reach the next.
    KeyFixture() : k(testkeys::make(testkeys::shortbits, 3)), records(k) {}
    testkeys::Key k;
    testkeys::Records records;
    // The reference points into records and lives no longer than the fixture.
    rsakey& key() { return records.primes; }
    // Spells out the stored layout by hand, with the digits printed by GMP, so the text under test
    // is not compared with itself. Two blanks part the fields, a line break stands after the
    // name's two blanks, and a single blank closes the text.
    std::string expectedtext() const
    {
        return "id: primes  Name: Pri Mes  \n e: 65537  n: " + decimalof(k.n) + "  d: " + decimalof(k.d) +
               "  p: " + decimalof(k.p) + "  q: " + decimalof(k.q) + " ";
    }
};

TEST_F(KeyFixture, TextIsTheExportTextWithThePrivatePartAndReadsBack)
{
    // The precondition for what follows: writekeyset refuses a key of state 1 or 2, as
    // WritingRefusesWhatCannotBeAKeySet shows.
    ASSERT_EQ(key().state, 3);
    SecretBytes text;
    ASSERT_TRUE(keysettext(key(), text));
    EXPECT_EQ(textof(text), expectedtext());

    wxString id, name;
    LocalNum e, n, d, p, q;
    ASSERT_TRUE(parsekeyset(text.data(), text.size(), id, name, e, n, d, p, q));
    EXPECT_EQ(id, wxS("primes"));
    EXPECT_EQ(name, wxS("Pri Mes"));
    // The numbers are compared as GMP values with those the key was made from, so a slip made
    // alike in printing and parsing would still show.
    EXPECT_EQ(gmpbridge::tompz(n), k.n);
    EXPECT_EQ(gmpbridge::tompz(d), k.d);
    EXPECT_EQ(gmpbridge::tompz(p), k.p);
    EXPECT_EQ(gmpbridge::tompz(q), k.q);
}

TEST_F(KeyFixture, ParserRefusesEverythingElse)
{
    const std::string good = expectedtext();
    const std::string pd = "  p: " + decimalof(k.p);
    struct Case {
        const char* what;
        std::string text;
    };
    std::string leadingzero = good;
    // The label "  d: " is five characters long, so the zero lands right before the first digit;
    // replacing no characters is an insertion.
    leadingzero.replace(leadingzero.find("  d: ") + 5, 0, "0");
    std::string nod = good;
    // Five characters give way to five, so the label is the only thing wrong with the text.
    nod.replace(nod.find("  d: "), 5, "  x: ");
    // The cases cut and mend with care for the closing blank. "q missing" removes everything from
    // its label on and puts one blank back, so the text ends as it should and only the field is
    // lacking.
    const std::vector<Case> cases = {
        {"line end after it", good + "\n"},
        {"no last blank", good.substr(0, good.size() - 1)},
        {"export text only", "id: primes  Name: Pri Mes  \n e: 65537  n: " + decimalof(k.n) + " "},
        {"leading zero", leadingzero},
        {"other label", nod},
        {"one blank too many", good.substr(0, good.size() - 1) + "  "},
        {"q missing", good.substr(0, good.find("  q: ")) + " "},
        {"sign", good.substr(0, good.find("  q: ") + 5) + "-1 "},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The preset id shows that a refusal writes nothing back. In "line end after it" every
        // field is well formed and the fault comes last, so a parser that stored the id as it went
        // along would be caught here.
        wxString id = wxS("untouched"), name;
        LocalNum e, n, d, p, q;
        EXPECT_FALSE(parsekeyset(reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size(), id, name, e, n,
                                 d, p, q));
        EXPECT_EQ(id, wxS("untouched"));
    }
}

TEST_F(KeyFixture, WrittenKeySetLoadsAsTheSameKeyAndDeciphersToItsText)
{
    ScratchFolder dir;
    const std::string path = dir / "primes.r_key_c3";
    {
        // This sink ends with the block, and the one made further down starts with an empty list.
        RecordingSink sink;
        ASSERT_TRUE(writekeyset(path, key(), bytes(passphrase), static_cast<std::int32_t>(passphrase.size()), false));
        EXPECT_TRUE(sink.messages.empty());
    }
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits, leaving 0600: the owner may read and write, and no one
    // else may do anything.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The key set is alone in the folder, so no temporary file was left beside it.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"primes.r_key_c3"});
    // Nothing of the text in clear in the file.
    const std::string stored = ScratchFolder::readall(path);
    // Twenty digits are enough to find d if it stood in the file as decimal text, and do not
    // depend on where it would end.
    EXPECT_EQ(stored.find(decimalof(k.d).substr(0, 20)), std::string::npos);
    EXPECT_EQ(stored.find("id: "), std::string::npos);

    // Starts as invalid, so that none afterwards must have been set by the call.
    KeysetProblem problem = KeysetProblem::invalid;
    const auto loaded = loadkeyset(path, bytes(passphrase), static_cast<std::int32_t>(passphrase.size()), &problem);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(problem, KeysetProblem::none);
    EXPECT_EQ(loaded->state, 3);
    EXPECT_EQ(loaded->id, wxS("primes"));
    EXPECT_EQ(loaded->name, wxS("Pri Mes"));
    // The first pair fixes the element type; the braces after it are converted to that type. Each
    // number loaded is matched with the GMP number it came from.
    for (auto [mine, theirs] : {std::pair{&loaded->e, &k.e}, {&loaded->n, &k.n}, {&loaded->d, &k.d},
                                {&loaded->p, &k.p}, {&loaded->q, &k.q}})
        EXPECT_EQ(gmpbridge::tompz(*mine), *theirs);

    // The decipher service opens it deliberately: exactly the text.
    ASSERT_TRUE(decipher(path, passphrase).ok);
    EXPECT_EQ(ScratchFolder::readall(dir / "primes.r_key"), expectedtext());

    // Never replaced unless asked.
    RecordingSink sink;
    EXPECT_FALSE(writekeyset(path, key(), bytes(passphrase), static_cast<std::int32_t>(passphrase.size()), false));
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"Key set could not be opened for writing: " + path});
    // The refused call must leave the stored bytes alone; the next call differs from it only in
    // the last argument.
    EXPECT_EQ(ScratchFolder::readall(path), stored);
    EXPECT_TRUE(writekeyset(path, key(), bytes(passphrase), static_cast<std::int32_t>(passphrase.size()), true));
    // Key and passphrase are unchanged, so equal bytes would mean either that the file was not
    // rewritten or that the filler was used twice.
    EXPECT_NE(ScratchFolder::readall(path), stored); // a new filler
}

TEST_F(KeyFixture, LoadingRefusesWithOneMessageNamingTheFile)
{
    ScratchFolder dir;
    const std::string path = dir / "primes.r_key_c3";
    const auto plen = static_cast<std::int32_t>(passphrase.size());
    ASSERT_TRUE(writekeyset(path, key(), bytes(passphrase), plen, false));
    const std::string good = ScratchFolder::readall(path);

    // Files enciphered under the passphrase that are not key sets.
    const auto enciphered = [&](const std::string& text) {
        // Enciphered under the right passphrase, so the integrity tag matches and a refusal can
        // only come from what the text says.
        std::vector<std::uint8_t> out;
        EXPECT_TRUE(ciphbytes(bytes(text), text.size(), bytes(passphrase), plen, rounds, passes, half, 1, out));
        return stringof(out);
    };
    std::string damaged = good;
    // A single bit near the end is changed, so the header still deciphers and it is the tag that
    // fails.
    damaged[damaged.size() - 7] ^= 0x40;

    // A key set whose d does not belong to its primes.
    testkeys::Key wrong = k;
    // The private exponent of such a key is odd, and adding 2 keeps it odd, so its parity does not
    // give the change away.
    wrong.d += 2;
    const std::string wrongtext = "id: primes  Name: Pri Mes  \n e: 65537  n: " + decimalof(k.n) +
                                  "  d: " + decimalof(wrong.d) + "  p: " + decimalof(k.p) + "  q: " + decimalof(k.q) + " ";
    // A modulus that is not the product of the primes.
    const std::string wrongn = "id: primes  Name: Pri Mes  \n e: 65537  n: " + decimalof(k.n + 2) +
                               "  d: " + decimalof(k.d) + "  p: " + decimalof(k.p) + "  q: " + decimalof(k.q) + " ";
    // Equal primes, with which the self-check through the primes passes
    // (after complaining about them, which is not shown).
    const std::string equalprimes = "id: primes  Name: Pri Mes  \n e: 65537  n: " + decimalof(k.p * k.p) + "  d: " +
                                    decimalof(k.d) + "  p: " + decimalof(k.p) + "  q: " + decimalof(k.p) + " ";
    struct Case {
        const char* what;
        std::string content; // empty: no file at all
        std::string key;
        KeysetProblem problem;
        std::string message;
    };
    // A file cut short and a plain text file are reported like a wrong passphrase, because the
    // loader cannot tell these apart; hence the question mark in that message. The texts that
    // decipher well fall into two groups: those that do not parse, and those that parse but fail
    // as a key.
    const std::vector<Case> cases = {
        {"missing", "", passphrase, KeysetProblem::unreadable, "Key set could not be read: "},
        {"wrong passphrase", good, "wrong", KeysetProblem::passphrase,
         "Key set could not be deciphered (wrong passphrase?): "},
        {"damaged", damaged, passphrase, KeysetProblem::damaged,
         "Key set is damaged (its integrity tag does not match): "},
        {"cut short", good.substr(0, good.size() - block), passphrase, KeysetProblem::passphrase,
         "Key set could not be deciphered (wrong passphrase?): "},
        {"plain text", expectedtext(), passphrase, KeysetProblem::passphrase,
         "Key set could not be deciphered (wrong passphrase?): "},
        {"not a key set", enciphered("hello"), passphrase, KeysetProblem::notkeyset, "Not a key set: "},
        {"trailing line end", enciphered(expectedtext() + "\n"), passphrase, KeysetProblem::notkeyset,
         "Not a key set: "},
        {"wrong d", enciphered(wrongtext), passphrase, KeysetProblem::invalid, "Key set does not hold a valid key: "},
        {"wrong n", enciphered(wrongn), passphrase, KeysetProblem::invalid, "Key set does not hold a valid key: "},
        {"equal primes", enciphered(equalprimes), passphrase, KeysetProblem::invalid,
         "Key set does not hold a valid key: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one name, so the file of the case before is removed first; otherwise a
        // case without content would find it.
        const std::string file = dir / "case.r_key_c3";
        ::remove(file.c_str());
        if (!c.content.empty())
            ScratchFolder::writeall(file, c.content);
        RecordingSink sink;
        // Starts as none, so a refusal that forgot to give its reason would fail the check below.
        KeysetProblem problem = KeysetProblem::none;
        EXPECT_FALSE(loadkeyset(file, bytes(c.key), static_cast<std::int32_t>(c.key.size()), &problem));
        EXPECT_EQ(problem, c.problem);
        // Exactly one message is allowed. For equal primes this means that the self-check's own
        // complaint must not reach the sink.
        EXPECT_EQ(sink.texts(), std::vector<std::string>{c.message + file});
    }
    // A folder is not read.
    RecordingSink sink;
    EXPECT_FALSE(loadkeyset(dir.path(), bytes(passphrase), plen));
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"Key set could not be read: " + dir.path()});
}

TEST_F(KeyFixture, WritingRefusesWhatCannotBeAKeySet)
{
    ScratchFolder dir;
    const auto plen = static_cast<std::int32_t>(passphrase.size());
    struct Case {
        const char* what;
        rsakey* key;
        std::string path;
        std::string message;
    };
    testkeys::Num e(k.e), p(k.p), q(k.q), d(k.d);
    // Stored, this would read "id: a  Name: b  Name: c", which could be split at either label.
    rsakey twice(wxS("a  Name: b"), wxS("c"), 0, e, p, q, d);
    rsakey lineend(wxS("x"), wxS("li\nne"), 0, e, p, q, d);
    // Were this key not of state 3, the refusal would be about its state and the check of the
    // labels would never be reached.
    ASSERT_EQ(twice.state, 3);
    const std::vector<Case> cases = {
        {"state 2", &records.pair, dir / "a", "Key set not written, the key is not verified through its primes: "},
        {"state 1", &records.publickey, dir / "a", "Key set not written, the key is not verified through its primes: "},
        {"name label in the id", &twice, dir / "a", "Key set not written, its id or name cannot be stored: "},
        {"line end in the name", &lineend, dir / "a", "Key set not written, its id or name cannot be stored: "},
        {"no such folder", &key(), dir / "none/a", "Key set could not be opened for writing: "},
        {"a folder", &key(), dir.path(), "Key set could not be opened for writing: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSink sink;
        // Replacing is allowed in each case, so none of the refusals can be put down to a file
        // already there.
        EXPECT_FALSE(writekeyset(c.path, *c.key, bytes(passphrase), plen, true));
        EXPECT_EQ(sink.texts(), std::vector<std::string>{c.message + c.path});
        // The folder is empty after each case, so the name a can be used again by the next one.
        EXPECT_TRUE(dir.names().empty());
    }
    // A failing disk leaves nothing.
    ScopedOutputFault fault([](OutputStep step, int) { return step == OutputStep::sync; });
    RecordingSink sink;
    EXPECT_FALSE(writekeyset(dir / "a", key(), bytes(passphrase), plen, true));
    // The wording differs from the cases above: the output could be opened and failed only at the
    // sync step, which the hook makes fail without a broken disk.
    EXPECT_EQ(sink.texts(), std::vector<std::string>{"Key set could not be written: " + dir / "a"});
    EXPECT_TRUE(dir.names().empty());
}

} // namespace
