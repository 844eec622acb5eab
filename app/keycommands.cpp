/*
 * Carries out the window's commands for key pairs, files enciphered for a key holder, signatures,
 * signature files and hidden names, from the first question to the closing message. Every command
 * returns at once while other work runs, then collects paths, keys and passphrases through
 * commandui(), checking what it has before it asks for more; an empty answer or a cancelled dialog
 * ends it quietly. File services go through runwork and the key search through runlongwork, while
 * renaming is done directly. What the library says on the way is gathered in a Heard and joined to
 * the closing message. Nothing is kept from one command to the next: keys, passphrases and results
 * are locals.
 */
#include "app/keycommands.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <sys/stat.h>

#include <wx/filename.h>

#include "app/commands.h"
#include "app/keydialog.h"
#include "app/keydialogs.h"
#include "app/longwork.h"
#include "app/strength.h"
#include "files/digests.h"
#include "files/hybridfile.h"
#include "files/keyfile.h"
#include "files/keypair.h"
#include "files/keyset.h"
#include "files/outputfile.h"
#include "files/progress.h"
#include "files/secretbytes.h"
#include "files/signatures.h"
#include "longnumber/longnumber.h"
#include "publickey/filename.h"
#include "publickey/keyexport.h"
#include "publickey/keygen.h"
#include "publickey/keystrength.h"
#include "report/messages.h"

namespace {

// The suffixes are byte strings because names are tested and cut as UTF-8 bytes. A change of
// length in rsasuffix also touches hybridinput's length limit and the fixed cut of three bytes in
// runhybrid.
const std::string rsasuffix = "_rsa";
const std::string rsgsuffix = ".rsg";
const std::string sigsuffix = ".sig";

void tell(const wxString& text)
{
    showmessage(text, tr(wxS("Message:")));
}

wxString number(std::uint64_t n)
{
    // The cast matches the argument to %llu: std::uint64_t can be unsigned long on a 64-bit Linux,
    // a different type even though it has the same width.
    return wxString::Format(wxS("%llu"), static_cast<unsigned long long>(n));
}

wxString fromutf8(const std::string& bytes)
{
    // FromUTF8 gives an empty text for bytes that are not valid UTF-8. The length is passed on, so
    // a zero byte inside does not cut the text short.
    return wxString::FromUTF8(bytes.data(), bytes.size());
}

wxString filename(const wxString& path)
{
    return wxFileName(path).GetFullName();
}

// What the library says during a step (on the worker too: runwork hands it
// to this thread's sink), kept for the command's one message at the end.
class Heard {
public:
    // Runs `step` with the library's messages kept here, and gives its result.
    template <typename Step>
    auto during(Step&& step)
    {
        // The sink refers to this object and is a local, so it is gone when the call ends. The
        // result of `step` is formed before that, so messages raised up to the step's very end are
        // still caught.
        const ScopedMessageSink keep([this](const wxString&, const wxString& text) { texts_.push_back(text); });
        return step();
    }

    bool empty() const { return texts_.empty(); }

    // The texts, one under the other.
    wxString text() const
    {
        // A line break goes in only once something stands before it: "a" and "b" give "a\nb", and
        // a single message stays as it is.
        wxString all;
        for (const wxString& t : texts_)
            all << (all.empty() ? wxString() : wxString(wxS("\n"))) << t;
        return all;
    }

    // The same set apart below a message, or nothing.
    wxString below() const { return empty() ? wxString() : wxS("\n\n") + text(); }

    // The same with a line end after it, to stand above a message.
    wxString above() const { return empty() ? wxString() : text() + wxS("\n"); }

private:
    // In order of arrival, and not emptied between calls of `during`: renamefile runs two steps
    // under one Heard and reports both together.
    std::vector<wxString> texts_;
};

// Whether the observer in place (the progress window's Cancel) asked the
// work to stop: the digests stop without a word.
class StopWatch : public ProgressObserver {
public:
    // The observer in place must be read before scope_ installs this one. Members are initialised
    // in the order of their declaration, so inner_ has to stay declared above scope_; the other
    // way round inner_ could point back at this object and progress would call itself without end.
    StopWatch() : inner_(progressobserver()), scope_(this) {}

    bool progress(std::uint64_t done, std::uint64_t total) override
    {
        // The inner observer still gets every report, so its progress bar goes on moving. One
        // refusal from it is enough: stopped_ is not set back, and each later call answers false
        // as well.
        if (inner_ && !inner_->progress(done, total))
            stopped_ = true;
        return !stopped_;
    }
    bool stopped() const { return stopped_; }

private:
    // nullptr when no observer was in place; the work then runs to its end without being stopped
    // from here.
    ProgressObserver* inner_;
    bool stopped_ = false;
    ScopedProgress scope_;
};

// ---- files ----

wxString allfiles()
{
    return tr(wxS("All files")) + wxS(" (*)|*");
}

wxString wildcard(const wxString& what, const wxString& pattern)
{
    // In the toolkit's form a description and its pattern alternate, parted by bars. "Signatures"
    // with "*.rsg" gives "Signatures (*.rsg)|*.rsg|All files (*)|*", so the user can always switch
    // to the unfiltered list.
    return what + wxS(" (") + pattern + wxS(")|") + pattern + wxS("|") + allfiles();
}

wxString chooseinput(wxWindow* parent, const wxString& message, const wxString& pattern)
{
    return commandui().chooseinput(parent, message, pattern);
}

// The chosen path, or the one given.
wxString given(const wxString& path, wxWindow* parent, const wxString& message, const wxString& pattern)
{
    // An empty `path` means that the command came without a file, so the user is asked. A
    // cancelled chooser gives an empty text too, which leaves callers one test for "no file".
    return path.empty() ? chooseinput(parent, message, pattern) : path;
}

// Why `path` cannot be read through as a data file.
wxString dataproblem(const wxString& path, DataFileKind kind, int error)
{
    // `error` is an errno value and is read for `missing` alone; the other kinds speak for
    // themselves. `data` is no problem and falls through to the empty text.
    switch (kind) {
    case DataFileKind::missing: return path + wxS(": ") + wxString::FromUTF8(std::strerror(error));
    case DataFileKind::folder: return path + tr(wxS(" is a folder, not a file"));
    case DataFileKind::special: return path + tr(wxS(" is not a regular file"));
    case DataFileKind::data: break;
    }
    return {};
}

// Whether `path` is a file that can be read through, after saying why not.
bool datafile(const wxString& path)
{
    int error = 0;
    const DataFileKind kind = datafilekind(path, &error);
    if (kind != DataFileKind::data)
        tell(dataproblem(path, kind, error));
    return kind == DataFileKind::data;
}

// Whether the output `output` (bytes, UTF-8) may be written, asking before
// an existing file is replaced. False, after saying why where the user did
// not decide it, when the command must end with nothing written.
bool outputallowed(const std::string& output, bool& replace)
{
    // Reset first, so that `replace` is true on return only when a file exists and the user agreed
    // to lose it. A new output leaves it false.
    replace = false;
    // Asked with false, outputproblem reports an existing file as `exists`. That one case is a
    // question for the user; the other problems are refusals that no answer can lift.
    const OutputProblem problem = outputproblem(output, false);
    if (problem == OutputProblem::exists) {
        replace = commandui().confirmreplace(fromutf8(output));
        return replace;
    }
    if (problem != OutputProblem::none) {
        tell(fromutf8(output) + wxS(" ") + outputproblemtext(problem));
        return false;
    }
    return true;
}

// Why a signature file could not be read, after its name.
wxString readproblem(SignatureRead read, bool keysignature)
{
    // The texts begin with a colon because callers put the file's name directly in front.
    // `keysignature` only chooses which opening word the user is told to expect, 'rsg: ' or
    // 'hashing_zorls_65: '.
    switch (read) {
    case SignatureRead::unopened: return tr(wxS(": cannot open the signature file (missing, or not a regular file)"));
    case SignatureRead::lengthunknown: return tr(wxS(": not a signature file (length unknown)"));
    case SignatureRead::toolong: return tr(wxS(": not a signature file (too long)"));
    case SignatureRead::unreadable: return tr(wxS(": cannot read the signature file"));
    case SignatureRead::notsignature:
        return keysignature ? tr(wxS(": not a signature file (expected 'rsg: ' and decimal digits)"))
                            : tr(wxS(": not a signature file (expected 'hashing_zorls_65: ' and decimal digits)"));
    case SignatureRead::done: break;
    }
    return {};
}

// ---- keys ----

wxString keywildcard(bool keysetonly)
{
    const wxString exp = wxS("*") + exportsuffix(), set = wxS("*") + keysetsuffix();
    if (keysetonly)
        return wildcard(tr(wxS("Key sets")), set);
    // A semicolon joins two patterns into one filter entry, so public keys and key sets are listed
    // side by side.
    return wildcard(tr(wxS("Public keys and key sets")), exp + wxS(";") + set);
}

// "ID (NAME)", or the id alone.
wxString holder(const rsakey& key)
{
    return key.name.empty() ? key.id : key.id + wxS(" (") + key.name + wxS(")");
}

// The key in the file `keypath`: a public key file gives its public key, a
// key set the whole key pair once its passphrase is given. nullptr after
// saying why not, or quietly when the user cancelled the passphrase.
std::unique_ptr<rsakey> loadkey(wxWindow* parent, const wxString& keypath, bool keysetonly)
{
    const std::string bytes = keypath.utf8_string();
    // The ending of the name decides how the file is read. With `keysetonly` a public key file
    // skips this branch and meets the refusal below, since deciphering and signing need the whole
    // key pair.
    if (!keysetonly && bytes.ends_with(exportsuffix().utf8_string())) {
        Heard heard;
        wxString id, name;
        LocalNum e(8), n(8);
        if (!heard.during([&] { return readexport(keypath, id, name, e, n); })) {
            tell(heard.text());
            return nullptr;
        }
        return std::make_unique<rsakey>(id, name, 0, e, n);
    }
    if (!bytes.ends_with(keysetsuffix().utf8_string())) {
        tell(keypath + (keysetonly ? tr(wxS(" is not a key set (ID.r_key_c3)"))
                                   : tr(wxS(" is not a key file: a public key (ID.r_exp) or a key set "
                                            "(ID.r_key_c3) is needed"))));
        return nullptr;
    }
    // The passphrase is asked for only once the name has passed as a key set, so nobody types one
    // for a file that would be turned down anyway.
    SecretBytes pass;
    if (!commandui().askpassphrase(parent, tr(wxS("Passphrase of the key set ")) + keypath, pass))
        return nullptr;
    Heard heard;
    std::unique_ptr<rsakey> key =
        heard.during([&] { return loadkeyset(bytes, pass.data(), static_cast<std::int32_t>(pass.size())); });
    // Dropped before `tell`, which may wait in a modal box for as long as the user leaves it open.
    pass.clear();
    if (!key)
        tell(heard.text());
    return key;
}

// A key about to protect something new (to encipher for, to sign with) is
// refused when it protects nothing; true after saying so.
bool weakkeyrefused(const wxString& keypath, const rsakey& key)
{
    // An empty text from keyweakness means that nothing is wrong with the key. Callers test this
    // right after loading, before they ask about an output or start any work.
    const wxString weakness = keyweakness(key);
    if (weakness.empty())
        return false;
    tell(keypath + tr(wxS(": unusable key (")) + weakness + tr(wxS("): nothing is written")));
    return true;
}

// A key that only opens what was made with it is taken, with this warning
// set apart below the message (empty for a sound key).
wxString weakkeywarning(const wxString& keypath, const rsakey& key, const wxString& risk)
{
    const wxString weakness = keyweakness(key);
    if (weakness.empty())
        return {};
    // The text brings its own blank line, and a sound key gives an empty one, so callers can
    // append the result without testing it.
    return wxS("\n\n") + tr(wxS("warning: ")) + keypath + tr(wxS(": unusable key (")) + weakness + wxS("): ") + risk;
}

// ---- files for a key holder ----

// Why a hybrid service failed, as far as it told.
wxString hybridfailure(const std::string& output, bool encipher, const CipherOutcome& outcome, const Heard& heard)
{
    // The most exact reason comes first. Trouble with the output, an output that is the input, and
    // a changed input each explain the failure alone and return without the library's messages;
    // the broader reasons below are set under what the library said.
    if (outcome.output != OutputProblem::none)
        return fromutf8(output) + wxS(" ") + outputproblemtext(outcome.output);
    if (outcome.outputisinput)
        return fromutf8(output) + tr(wxS(": this output name leads to the file itself (a link): nothing is written"));
    if (outcome.changed)
        return tr(wxS("the file changed while it was read: nothing is written"));
    // From here on a damaged file outranks a system error, and the last two texts are for a
    // service that gave no reason. For deciphering, that text names a wrong key and a foreign file
    // together, because the outcome does not tell them apart.
    wxString why = heard.above();
    if (outcome.damaged)
        why += tr(wxS("the file is damaged (its integrity tag does not match the data, or bytes follow its last "
                      "block): nothing is written"));
    else if (outcome.error != 0)
        why += (encipher ? tr(wxS("could not encipher: ")) : tr(wxS("could not decipher: "))) +
               wxString::FromUTF8(std::strerror(outcome.error)) + tr(wxS("; nothing is written"));
    else if (encipher)
        why += tr(wxS("could not encipher (the file could not be read or its enciphered copy not written)"));
    else
        why += tr(wxS("not the key it was enciphered for, or not such a file: nothing is written"));
    return why;
}

// Whether `file` can go into FILE_rsa, or is a FILE_rsa to decipher, after
// saying why not.
bool hybridinput(const wxString& file, bool encipher)
{
    const std::string input = file.utf8_string();
    // One byte is kept for the closing zero, and enciphering keeps four more for "_rsa". With a
    // buffer of 256 bytes, for example, a path could have 251 bytes to encipher and 255 to
    // decipher.
    const std::size_t longest = encipher ? pathbuffersize - 1 - rsasuffix.size() : pathbuffersize - 1;
    if (input.size() > longest) {
        tell(file + tr(wxS(": the path is too long: at most ")) + number(longest) + tr(wxS(" bytes")));
        return false;
    }
    // A path that is nothing but "_rsa" is refused as well, as no name would be left before the
    // suffix.
    if (!encipher && (input.size() <= rsasuffix.size() || !input.ends_with(rsasuffix))) {
        tell(file + tr(wxS(" is not a file enciphered for a key (FILE_rsa)")));
        return false;
    }
    return datafile(file);
}

// FILE into FILE_rsa for `key`, or FILE_rsa into FILE_p with it; the file
// has passed hybridinput.
void runhybrid(wxWindow* parent, const wxString& file, rsakey& key, bool encipher, const wxString& warning)
{
    const std::string input = file.utf8_string();
    // Enciphering turns "report" into "report_rsa". Deciphering drops the last three bytes of
    // "report_rsa", which leaves "report_", and adds "p": "report_p", so the clear copy does not
    // land on the first file. The service is handed only the path, so this name must stay the one
    // it writes; otherwise the question about replacing and the closing message would speak of
    // another file.
    const std::string output = encipher ? input + rsasuffix : input.substr(0, input.size() - 3) + "p";
    CipherOptions options;
    if (!outputallowed(output, options.replace))
        return;

    char path[pathbuffersize] = {}; // the services change it
    // No closing zero is copied. hybridinput held the path to at most pathbuffersize - 1 bytes, so
    // at least one zero from the initialisation still follows it. `input` stays as the unchanged
    // name for runwork.
    std::memcpy(path, input.data(), input.size());
    CipherOutcome outcome;
    Heard heard;
    const std::int32_t rounds = feistelrounds;
    const wxString title = encipher ? tr(wxS("Encipher for a key holder")) : tr(wxS("Decipher with my key set"));
    // `during` encloses runwork rather than sitting inside the work: messages from the worker are
    // handed to the sink of this thread, and that is where the Heard has to be listening.
    const bool done = heard.during([&] {
        return runwork(parent, title, filename(file), input.c_str(), [&] {
            // The round count is negated for deciphering and only there. Enciphering can start
            // from a public key file or from a key set, so the key's state picks the service;
            // deciphering comes with a key set, since its caller loads nothing else.
            if (!encipher)
                return deciphrsa(path, key, -rounds, mixpasses, halfblock, options, &outcome);
            if (key.state == 3)
                return ciphrsa(path, key, rounds, mixpasses, halfblock, options, &outcome);
            return ciphrsapub(path, key, rounds, mixpasses, halfblock, options, &outcome);
        });
    });
    // Cancelling was the user's own decision, so it ends without a message. It counts only when
    // the work did not finish: work that was done before Cancel took effect is still reported.
    if (!done && outcome.cancelled)
        return;
    if (!done) {
        tell(file + wxS(":\n") + hybridfailure(output, encipher, outcome, heard));
        return;
    }
    tell((encipher ? tr(wxS("enciphered for ")) : tr(wxS("deciphered with the key set "))) + holder(key) + wxS(":\n") +
         fromutf8(output) + heard.below() + warning);
}

// ---- new key pairs ----

// The fraction of a key search that `tried` candidates for prime `prime` (1
// or 2) stand for, in steps of keysearchsteps. Each prime takes about as
// many candidates as its bits times ln 2 over 2 (odd numbers only); the
// bar approaches each half's end without reaching it.
constexpr std::uint64_t keysearchsteps = 1000;

std::uint64_t searched(std::uint32_t bits, int prime, std::uint64_t tried)
{
    // For 2048 bits each prime has 1024, so about 1024 * 0.693 / 2 = 355 candidates are expected.
    // The lower bound of 1 keeps the division below sound for a tiny or zero `bits`.
    const double expected = std::max(1.0, bits / 2.0 * std::log(2.0) / 2.0);
    const double half = 1.0 - std::exp(-static_cast<double>(tried) / expected);
    // Prime 1 fills the lower half of the bar and prime 2 the upper. With 2048 bits and 355
    // candidates tried, `half` is about 0.632, which gives step 316 for prime 1 and step 816 for
    // prime 2.
    const double fraction = (prime - 1 + half) / 2.0;
    // Clamped before the conversion, because turning a negative floating-point value into an
    // unsigned integer is undefined.
    return static_cast<std::uint64_t>(std::clamp(fraction, 0.0, 1.0) * keysearchsteps);
}

// Whether the folder can take the key files, after saying why not.
bool keyfolder(const wxString& folder)
{
    const std::string bytes = folder.utf8_string();
    struct stat st;
    // stat follows links, so a link to a folder will do. A path that cannot be looked up gets the
    // same answer as one that is no folder.
    if (stat(bytes.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        tell(folder + tr(wxS(" is not a folder")));
        return false;
    }
    // Making a file in a folder takes both write and search permission on it. Looking now spares
    // the user the passphrase and a long search whose result could not be stored.
    if (access(bytes.c_str(), W_OK | X_OK) != 0) {
        tell(folder + tr(wxS(": cannot write into this folder: ")) + wxString::FromUTF8(std::strerror(errno)));
        return false;
    }
    return true;
}

// ---- hidden names ----

// The passphrase as the key number of the name services, wiped when it goes.
class NameKey {
public:
    explicit NameKey(const SecretBytes& pass)
    {
        // Callers clear `pass` right after making this object and work with the key from then on,
        // so the number must hold all it needs when the constructor ends.
        frombytes(key_, pass.data(), static_cast<std::uint32_t>(pass.size()));
    }
    ~NameKey()
    {
        // The body of a destructor runs before the members are destroyed, so the digits are still
        // there to be overwritten. explicit_bzero is used because a plain memset just before a
        // release may be optimised away. There is nothing to wipe when no digits were set up.
        if (key_->digits)
            explicit_bzero(key_->digits, key_->size);
    }
    // A copy would be one more place in memory that holds the key.
    NameKey(const NameKey&) = delete;
    NameKey& operator=(const NameKey&) = delete;

    // Lets a NameKey be passed where the name services take a longnumber, while the object itself
    // keeps charge of the wiping.
    operator const longnumber&() const { return key_; }

private:
    LocalNum key_;
};

// Why the plan cannot be carried out, after the file's name.
wxString refusaltext(const RenamePlan& plan, const Heard& heard)
{
    const wxString nothing = tr(wxS("; nothing is renamed"));
    // Each refusal draws on the part of the plan that explains it: the errno value for a missing
    // file, the name that would come back, the new name or the new path. Where hiding or revealing
    // itself failed, the library's own messages give the reason. renamefile does not call this for
    // `none`.
    switch (plan.refusal) {
    case RenameRefusal::missing: return wxS(": ") + wxString::FromUTF8(std::strerror(plan.error));
    case RenameRefusal::cannothide: return wxS(":\n") + heard.above() + tr(wxS("nothing is renamed"));
    case RenameRefusal::wouldnotcomeback: return tr(wxS(": would come back as '")) + plan.back + wxS("'") + nothing;
    case RenameRefusal::toolong:
        return tr(wxS(": its hidden name would have ")) + number(plan.newname.length()) +
               tr(wxS(" characters, more than a file name may (")) + number(longestfilename) + wxS(")") + nothing;
    case RenameRefusal::nothidden:
        return tr(wxS(": not a hidden name (those are made of the digits 0-9 and a-f)")) + nothing;
    case RenameRefusal::cannotreveal: return wxS(":\n") + heard.above() + tr(wxS("nothing is renamed"));
    case RenameRefusal::noname:
        return tr(wxS(": its hidden name gives no file name ('")) + plan.newname + wxS("')") + nothing;
    case RenameRefusal::otherkey:
        return tr(wxS(": not hidden under this passphrase (its clear name would not hide to it again)")) + nothing;
    case RenameRefusal::exists: return wxS(":\n") + plan.newpath + tr(wxS(" exists already")) + nothing;
    case RenameRefusal::none: break;
    }
    return {};
}

void renamefile(const wxString& file, bool hide, const longnumber& key)
{
    Heard heard;
    // The plan is made before anything is renamed, so a refusal can say exactly why and the file
    // keeps its name. The plan also supplies the new name for the closing message.
    const RenamePlan plan = heard.during([&] { return planrename(file, hide, key); });
    if (plan.refusal != RenameRefusal::none) {
        tell(file + refusaltext(plan, heard));
        return;
    }
    const bool renamed = heard.during([&] {
        if (hide)
            return ciphname(file, key);
        // deciphname shows the clear name it found: here the message at the
        // end says it.
        const MessageSink kept = currentmessagesink();
        // `kept` was taken before the filter goes in place, so it is the Heard's sink; taken
        // afterwards it would lead back to the filter. Only the first message equal to the new
        // name is swallowed, and a second one like it or any other text is passed on.
        bool shown = false;
        const ScopedMessageSink filter([&](const wxString& caption, const wxString& said) {
            if (!shown && said == plan.newname) {
                shown = true;
                return;
            }
            kept(caption, said);
        });
        return deciphname(file, key);
    });
    if (!renamed) {
        tell(file + wxS(":\n") + heard.above() + tr(wxS("nothing is renamed")));
        return;
    }
    tell((hide ? tr(wxS("name hidden:")) : tr(wxS("name revealed:"))) + wxS("\n") + file + wxS("\n-> ") +
         plan.newname);
}

// The data file that the signature file `chosen` is for: its name without
// `suffix`. Empty, with `refusal` told after the name, when the name does
// not end in `suffix` or is nothing but it.
wxString signeddata(const wxString& chosen, const std::string& suffix, const wxString& refusal)
{
    const std::string word = chosen.utf8_string();
    // "a.txt.sig" with the suffix ".sig" gives "a.txt". Callers treat the empty result as the end
    // of the command and say nothing more, because the refusal has been shown here.
    if (!word.ends_with(suffix) || word.size() == suffix.size()) {
        tell(chosen + refusal);
        return {};
    }
    return fromutf8(word.substr(0, word.size() - suffix.size()));
}

} // namespace

void newkeypair(wxWindow* parent)
{
    if (workrunning())
        return;
    NewKeyRequest request;
    if (!commandui().asknewkey(parent, request))
        return;
    const std::string id = request.id.utf8_string();
    // The id becomes the file name of both key files, so it is checked before any path is built
    // from it.
    if (const KeyLabelProblem problem = keylabelproblem(id, request.name.utf8_string());
        problem != KeyLabelProblem::none) {
        tell(keylabeltext(problem));
        return;
    }
    const std::uint32_t bits = request.bits;
    // The message spells out both limits as text, so it has to change together with keygenminbits
    // and keygenmaxbits.
    if (bits < keygenminbits || bits > keygenmaxbits) {
        tell(tr(wxS("the number of bits must be from 1024 to 8192, not ")) + number(bits));
        return;
    }
    const wxString folder = commandui().choosefolder(parent, tr(wxS("Choose the folder for the key files of ")) +
                                                                 request.id);
    if (folder.empty() || !keyfolder(folder))
        return;
    // A slash is added only where the folder does not end in one: "/tmp/keys" and "/tmp/keys/"
    // both give "/tmp/keys/k1" for the id "k1", and the root folder gives "/k1".
    const std::string base = folder.utf8_string() + (folder.EndsWith(wxS("/")) ? "" : "/") + id;
    const std::string exportpath = base + exportsuffix().utf8_string();
    const std::string keysetpath = base + keysetsuffix().utf8_string();
    bool replaceexport = false, replacekeyset = false;
    // Both outputs are settled before the search. A No to the first ends the command without
    // asking about the second.
    if (!outputallowed(exportpath, replaceexport) || !outputallowed(keysetpath, replacekeyset))
        return;
    SecretBytes pass;
    // The last questions of the command. With the passphrase accepted before the search starts, no
    // later answer can throw away a key that took minutes to find.
    if (!commandui().asknewpassphrase(parent, tr(wxS("Passphrase for the new key set ")) + fromutf8(keysetpath),
                                      pass) ||
        !passphraseaccepted(parent, pass.data(), pass.size()))
        return;

    // The search runs on the worker whatever the size: a long key takes a
    // while, and Cancel stops it.
    std::unique_ptr<rsakey> key;
    // Starts as `failed`, so a result that was not set would be reported and not pass for a quiet
    // cancel.
    KeygenResult result = KeygenResult::failed;
    runlongwork(parent, tr(wxS("New key pair")), request.id + wxS(" (") + number(bits) + tr(wxS(" bits)")), [&] {
        ProgressObserver* observer = progressobserver();
        key = generatekey(request.id, request.name, bits,
                          [&](int prime, std::uint64_t tried) {
                              // A false answer stops the search. Without an observer the search
                              // runs on until it is finished.
                              return !observer || observer->progress(searched(bits, prime, tried), keysearchsteps);
                          },
                          &result);
        return key != nullptr;
    });
    if (!key) {
        pass.clear();
        // A stopped search ends quietly; a failed random source and a key that did not verify have
        // their own texts. The test is on `key`, not on what runlongwork returned.
        if (result != KeygenResult::stopped)
            tell(result == KeygenResult::norandom ? tr(wxS("the system's random source failed; no key made"))
                                                  : tr(wxS("the new key did not verify; no key made")));
        return;
    }
    Heard heard;
    KeypairFile failed = KeypairFile::none;
    const bool written = heard.during([&] {
        return writekeypair(exportpath, keysetpath, *key, pass.data(), static_cast<std::int32_t>(pass.size()),
                            replaceexport || replacekeyset, &failed);
    });
    pass.clear();
    if (!written) {
        // Any value of `failed` other than `keyset` puts the public key file's name above the
        // message.
        tell(fromutf8(failed == KeypairFile::keyset ? keysetpath : exportpath) + wxS(":\n") + heard.above() +
             tr(wxS("no key written")));
        return;
    }
    tell(tr(wxS("new key pair of ")) + number(bits) + tr(wxS(" bits:")) + wxS("\n") +
         tr(wxS("public key to hand out: ")) + fromutf8(exportpath) + wxS("\n") +
         tr(wxS("key set, kept under your passphrase: ")) + fromutf8(keysetpath));
}

void rsaencipherfile(wxWindow* parent, const wxString& path)
{
    if (workrunning())
        return;
    // The key comes before the file, so that an unusable key is refused at once and the file
    // chooser can name the holder.
    const wxString keypath =
        chooseinput(parent, tr(wxS("Choose the key of the holder: a public key or a key set")), keywildcard(false));
    if (keypath.empty())
        return;
    const std::unique_ptr<rsakey> key = loadkey(parent, keypath, false);
    if (!key || weakkeyrefused(keypath, *key))
        return;
    // A path handed in by the caller skips the chooser but not hybridinput, so both ways meet the
    // same checks before runhybrid copies the path into its buffer.
    const wxString file = given(path, parent, tr(wxS("Choose the file to encipher for ")) + holder(*key), allfiles());
    if (!file.empty() && hybridinput(file, true))
        runhybrid(parent, file, *key, true, wxString());
}

void rsadecipherfile(wxWindow* parent, const wxString& path)
{
    if (workrunning())
        return;
    // Here the file comes first: its name and kind are checked before the user has to pick a key
    // set and type its passphrase.
    const wxString file = given(path, parent, tr(wxS("Choose the file to decipher (FILE_rsa)")),
                                wildcard(tr(wxS("Files enciphered for a key")), wxS("*_rsa")));
    if (file.empty() || !hybridinput(file, false))
        return;
    const wxString keypath = chooseinput(parent, tr(wxS("Choose your key set")), keywildcard(true));
    if (keypath.empty())
        return;
    const std::unique_ptr<rsakey> key = loadkey(parent, keypath, true);
    if (key)
        runhybrid(parent, file, *key, false,
                  weakkeywarning(keypath, *key, tr(wxS("whatever was enciphered for it may have been read by others"))));
}

void signfile(wxWindow* parent, const wxString& path)
{
    if (workrunning())
        return;
    const wxString file = given(path, parent, tr(wxS("Choose the file to sign")), allfiles());
    if (file.empty() || !datafile(file))
        return;
    const wxString keypath = chooseinput(parent, tr(wxS("Choose your key set to sign with")), keywildcard(true));
    if (keypath.empty())
        return;
    const std::unique_ptr<rsakey> key = loadkey(parent, keypath, true);
    if (!key || weakkeyrefused(keypath, *key))
        return;
    const wxString sig = file + fromutf8(rsgsuffix);
    bool replace = false; // writesig replaces as a matter of course: asked here
    if (!outputallowed(sig.utf8_string(), replace))
        return;

    Heard heard;
    SignResult result = SignResult::unhashed;
    // runwork gives back one truth value, too little to tell a cancel from a failed digest or a
    // failed write, so the work leaves its details in these locals.
    bool written = false, stopped = false;
    const std::string input = file.utf8_string();
    heard.during([&] {
        return runwork(parent, tr(wxS("Sign")), filename(file), input.c_str(), [&] {
            const StopWatch watch;
            LocalNum signature(8);
            result = makesignature(file, *key, signature);
            stopped = watch.stopped();
            // The signature is written only when it was really made; any other result leaves the
            // output untouched.
            written = result == SignResult::done && writesig(sig, signature);
            return written;
        });
    });
    // Tested first, because a cancelled digest leaves nothing written and would otherwise be
    // reported below as a failure.
    if (stopped)
        return;
    if (written)
        tell(tr(wxS("signed with the key set ")) + holder(*key) + wxS(":\n") + sig + heard.below());
    else
        tell(file + wxS(":\n") + heard.above() +
             (result == SignResult::unhashed ? tr(wxS("could not be hashed; not signed")) : tr(wxS("not signed"))));
}

void verifysignature(wxWindow* parent, const wxString& rsgpath)
{
    if (workrunning())
        return;
    const wxString rsg = given(rsgpath, parent, tr(wxS("Choose the signature to verify (FILE.rsg)")),
                               wildcard(tr(wxS("Signatures")), wxS("*") + fromutf8(rsgsuffix)));
    if (rsg.empty())
        return;
    const std::string word = rsg.utf8_string();
    const wxString data = signeddata(rsg, rsgsuffix, tr(wxS(" is not a signature file name (FILE.rsg)")));
    if (data.empty())
        return;
    std::string digits;
    // The signature file is read and the data file looked at before the key is asked for, so a
    // passphrase is not typed for a check that cannot take place.
    if (const SignatureRead read = readrsgfile(word, digits); read != SignatureRead::done) {
        tell(rsg + readproblem(read, true));
        return;
    }
    if (!datafile(data))
        return;
    const wxString keypath =
        chooseinput(parent, tr(wxS("Choose the signer's public key or key set")), keywildcard(false));
    if (keypath.empty())
        return;
    const std::unique_ptr<rsakey> key = loadkey(parent, keypath, false);
    if (!key)
        return;
    // Worked out before the check and shown with a match and a mismatch alike, as either verdict
    // is worth only as much as the key. It is left out when the data could not be hashed, since
    // there is no verdict then.
    const wxString warning = weakkeywarning(keypath, *key, tr(wxS("anyone may have made its signatures")));

    Heard heard;
    // Starts as `unhashed`, so work that sets no result cannot be taken for a good signature.
    VerifyResult result = VerifyResult::unhashed;
    bool stopped = false;
    const std::string input = data.utf8_string();
    heard.during([&] {
        return runwork(parent, tr(wxS("Verify signature")), filename(data), input.c_str(), [&] {
            const StopWatch watch;
            // Not a call of this function itself: the three arguments select the library's
            // overload, which compares the data with the digits under the key. The verdict travels
            // in `result`; the truth value returned below only tells runwork how the work went.
            result = verifysignature(data, digits, *key);
            stopped = watch.stopped();
            return result == VerifyResult::match;
        });
    });
    if (stopped)
        return;
    switch (result) {
    case VerifyResult::match:
        tell(data + tr(wxS(": signature OK")) + wxS("\n") + tr(wxS("signed with the key ")) + holder(*key) +
             heard.below() + warning);
        break;
    case VerifyResult::mismatch:
        tell(data + tr(wxS(": signature FAILED")) + wxS("\n") +
             tr(wxS("not signed with this key, or changed since it was signed")) + heard.below() + warning);
        break;
    case VerifyResult::unhashed:
        tell(data + wxS(":\n") + heard.above() + tr(wxS("data file could not be hashed")));
        break;
    }
}

void checksignature(wxWindow* parent, const wxString& sigpath)
{
    if (workrunning())
        return;
    const wxString sig = given(sigpath, parent, tr(wxS("Choose the signature file to check (FILE.sig)")),
                               wildcard(tr(wxS("Signature files")), wxS("*") + fromutf8(sigsuffix)));
    if (sig.empty())
        return;
    const std::string word = sig.utf8_string();
    const wxString data = signeddata(sig, sigsuffix, tr(wxS(" is not a signature file name (FILE.sig)")));
    if (data.empty())
        return;
    Heard heard;
    SigCheck check;
    const std::string input = data.utf8_string();
    heard.during([&] {
        return runwork(parent, tr(wxS("Check signature file")), filename(data), input.c_str(), [&] {
            // Reading the signature file and hashing the data both happen in this one call on no
            // key at all. A cancel comes back as a result of its own, which is why no StopWatch is
            // needed here.
            check = checksigfile(word, data);
            return check.result == SigCheck::Result::ok;
        });
    });
    switch (check.result) {
    case SigCheck::Result::ok:
        tell(data + tr(wxS(": OK")) + wxS("\n") + tr(wxS("the file is as it was when its signature file was written")) +
             heard.below());
        break;
    case SigCheck::Result::failed:
        tell(data + tr(wxS(": FAILED")) + wxS("\n") +
             tr(wxS("the file has changed since its signature file was written")) + heard.below());
        break;
    // `read`, `data` and `error` each belong to one result: the first explains a bad signature
    // file, the other two a data file that cannot be read through.
    case SigCheck::Result::badsignature: tell(sig + readproblem(check.read, false)); break;
    case SigCheck::Result::nodata: tell(dataproblem(data, check.data, check.error)); break;
    case SigCheck::Result::unhashed:
        tell(data + wxS(":\n") + heard.above() + tr(wxS("data file could not be hashed")));
        break;
    case SigCheck::Result::cancelled: break;
    }
}

void hidefilename(wxWindow* parent, const wxString& path)
{
    if (workrunning())
        return;
    const wxString file = given(path, parent, tr(wxS("Choose the file whose name to hide")), allfiles());
    if (file.empty())
        return;
    SecretBytes pass;
    // Hiding makes something new, so the passphrase is asked for twice and its strength is judged:
    // a slip of the finger would leave a name that the intended passphrase cannot bring back.
    if (!commandui().asknewpassphrase(parent, tr(wxS("Passphrase to hide the name of ")) + file, pass) ||
        !passphraseaccepted(parent, pass.data(), pass.size()))
        return;
    const NameKey key(pass);
    pass.clear();
    // `key` lives until the renaming is over and is wiped when the function returns. No progress
    // window is opened, as only a name changes and the file's contents are not worked on.
    renamefile(file, true, key);
}

void revealfilename(wxWindow* parent, const wxString& path)
{
    if (workrunning())
        return;
    const wxString file = given(path, parent, tr(wxS("Choose the hidden file whose name to reveal")), allfiles());
    if (file.empty())
        return;
    SecretBytes pass;
    // Asked once and not judged for strength, since it only opens what was hidden before.
    if (!commandui().askpassphrase(parent, tr(wxS("Passphrase that the name of this file was hidden under: ")) + file,
                                   pass))
        return;
    const NameKey key(pass);
    pass.clear();
    // A wrong passphrase is not noticed until here: the plan is refused with `otherkey` when the
    // clear name it finds would not hide to the same hidden name again.
    renamefile(file, false, key);
}
