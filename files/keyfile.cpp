/*
 * Writes a public key's id, name, e and n as an export text and reads one back, telling the user
 * about failures through shownews. Output goes through OutputFile, with commit as the last step;
 * input is checked for kind and length before parseexport sees the text.
 */
#include "files/keyfile.h"

#include "files/inputfile.h"
#include "publickey/keyexport.h"
#include "report/messages.h"

bool writeexport(const std::string& path, std::int8_t state, const wxString& id, const wxString& name,
                 longnumber& e, longnumber& n, const OutputRules& rules, OutputProblem* problem)
{
    // Only a failed open or an empty path sets another value; an unverified key or a failed write
    // leaves none, so the return value decides.
    if (problem)
        *problem = OutputProblem::none;
    if (state <= 0) {
        shownews(tr(wxS("Key not verfied, cannot export!")));
        return false;
    }
    OutputFile out;
    if (path.empty() || !out.open(path, rules)) {
        if (problem)
            *problem = path.empty() ? OutputProblem::unusable : out.problem();
        shownews(tr(wxS("File could not be opened for writing 8-O ")));
        return false;
    }
    const std::string text = exporttext(id, name, e, n);
    if (!out.write(text.data(), text.size()) || !out.commit()) {
        out.abandon();
        shownews(tr(wxS("File could not be written 8-O ")));
        return false;
    }
    return true;
}

bool exportkey(std::int8_t state, const wxString& id, const wxString& name, longnumber& e, longnumber& n)
{
    // The refusal of an unverified key comes before the name is looked at.
    if (state <= 0)
        return writeexport({}, state, id, name, e, n, {});
    // An existing export of the same name may be replaced here, whereas writeexport leaves that to
    // the caller's rules.
    return writeexport((id + exportsuffix()).utf8_string(), state, id, name, e, n, {.replace = true});
}

bool readexport(const wxString& path, wxString& id, wxString& name, longnumber& e, longnumber& n)
{
    const std::string bytes = path.utf8_string();
    InputFile in;
    std::string text;
    bool readable = !bytes.empty() && in.openfile(bytes, false);
    if (readable) {
        const std::int64_t length = in.length();
        // The limit is tested before the buffer is sized, so an oversized file costs no memory.
        readable = length >= 0 && length <= exportfilelimit;
        if (readable) {
            text.resize(static_cast<std::size_t>(length));
            // A file that shrank after being measured gives a short count and is refused.
            readable = in.read(text.data(), text.size()) == length;
        }
    }
    if (!readable) {
        shownews(tr(wxS("Key file could not be read: ")) + path);
        return false;
    }
    if (!parseexport(text, id, name, e, n)) {
        shownews(tr(wxS("Not a public key file: ")) + path);
        return false;
    }
    return true;
}
