/*
 * Checks files against lists of digests and reports in the manner of sha256sum -c. Each list is
 * read whole into memory, split at line ends, and parsed line by line into digits and a name. The
 * listed files are then hashed as a batch, whose worker records one outcome per file under the
 * file's index. The summary and the exit status are worked out from these outcomes once the batch
 * has returned. A list that cannot be used sets the failure and the next list is still checked.
 */
#include "cli/checklist.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cli/batch.h"
#include "cli/commands.h"
#include "cli/filework.h"
#include "cli/text.h"
#include "files/digests.h"

namespace {

// The list as it is, or false with errno set.
bool readlist(int fd, std::string& text)
{
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0)
            return true;
        if (n < 0) {
            // A signal can interrupt the read before data arrives; that is no failure, so the read
            // is tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
}

// Undoes the escaping of a name: a doubled backslash becomes one, and a backslash with n becomes a
// line end. A backslash before another character, or as the last one, gives false. The result is
// built apart, so `name` is unchanged on failure.
bool unescape(std::string& name)
{
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '\\') {
            out += name[i];
            continue;
        }
        if (++i == name.size())
            return false;
        if (name[i] == '\\')
            out += '\\';
        else if (name[i] == 'n')
            out += '\n';
        else
            return false;
    }
    name = std::move(out);
    return true;
}

enum class Outcome : char { match, mismatch, unread, missing };

} // namespace

// Fills `file` only when it returns `listed`; otherwise the caller's object stays as it was. For
// "12  a.txt" the digits end at index 2, the second blank is skipped, and the name starts at index
// 4.
ListLine parselistline(std::string text, ListedFile& file)
{
    // A list written on another system keeps its carriage returns.
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    if (text.empty() || text[0] == '#')
        return ListLine::skipped;
    const bool escaped = text[0] == '\\';
    const std::size_t start = escaped ? 1 : 0;
    std::size_t end = start;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    if (end == start || end == text.size() || text[end] != ' ')
        return ListLine::malformed;
    std::size_t name = end + 1;
    // Just one further character is taken as a separator, so a third blank belongs to the name.
    if (name < text.size() && (text[name] == ' ' || text[name] == '*'))
        ++name;
    std::string listed = text.substr(name);
    // No file has a NUL in its name: such a line would check another file.
    if (listed.empty() || listed.find('\0') != std::string::npos || (escaped && !unescape(listed)))
        return ListLine::malformed;
    file.digits = text.substr(start, end - start);
    file.name = std::move(listed);
    return ListLine::listed;
}

int checklists(const CommandLine& line)
{
    const bool status = line.flag("--status"), ignoremissing = line.flag("--ignore-missing");
    const bool strict = line.flag("--strict"), warn = line.flag("--warn");
    bool failed = false;
    for (const std::string& list : line.files) {
        const std::string listname = list == "-" ? fill(tr(wxS("standard input"))) : escapedname(list);
        std::string text;
        const int fd = list == "-" ? 0 : ::open(list.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        // Opening a folder for reading succeeds, so no call has set an error; it is set here for
        // the message below.
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
            errno = EISDIR;
        const bool read = fd >= 0 && !S_ISDIR(st.st_mode) && readlist(fd, text);
        // Descriptor 0 is standard input, which was not opened here and stays open.
        if (fd > 0)
            ::close(fd);
        if (!read) {
            clierror(listname + ": " + systemerror(errno));
            failed = true;
            continue;
        }
        std::vector<ListedFile> files;
        std::size_t malformed = 0, number = 0;
        for (std::size_t from = 0; from < text.size();) {
            std::size_t to = text.find('\n', from);
            // The last line may lack its line end. "a\nb" and "a\nb\n" both give two lines, since
            // the loop stops once `from` reaches the size.
            if (to == std::string::npos)
                to = text.size();
            ++number;
            ListedFile file;
            const ListLine kind = parselistline(text.substr(from, to - from), file);
            if (kind == ListLine::listed) {
                files.push_back(std::move(file));
            } else if (kind == ListLine::malformed) {
                ++malformed;
                if (warn)
                    clierror(listname + ": " + std::to_string(number) + ": " +
                             fill(tr(wxS("improperly formatted checksum line"))));
            }
            from = to + 1;
        }
        // A list of nothing but comments and empty lines fails here too, even without a malformed
        // line.
        if (files.empty()) {
            clierror(listname + ": " + fill(tr(wxS("no properly formatted checksum lines found"))));
            failed = true;
            continue;
        }
        std::vector<std::string> names;
        for (const ListedFile& file : files)
            names.push_back(file.name);
        // Starting as `unread` means that a worker which returns early, after whatever error, is
        // counted as a failure. Each call writes only its own element, so calls in parallel need
        // no lock.
        std::vector<Outcome> outcomes(files.size(), Outcome::unread);
        runbatch(batchfiles(names), jobcount(line.common), !status && !line.quiet(), [&](std::size_t i) {
            const std::string& name = files[i].name;
            // As sha256sum -c: a result line is escaped only where a line end
            // would break it; a backslash alone is shown as it is.
            const std::string shown = name.find('\n') == std::string::npos ? name : escapedname(name);
            struct stat file;
            wxString path, digits;
            bool hashed = false;
            if (stat(name.c_str(), &file) != 0) {
                // Only a name that does not exist is passed over; a refused folder on the way, for
                // example, is still an error.
                if (ignoremissing && errno == ENOENT) {
                    outcomes[i] = Outcome::missing;
                    return;
                }
                clierror(escapedname(name) + ": " + systemerror(errno));
            } else if (S_ISDIR(file.st_mode)) {
                clierror(escapedname(name) + ": " + fill(tr(wxS("is a folder, not a data file"))));
            } else if (!S_ISREG(file.st_mode) && !S_ISBLK(file.st_mode)) {
                clierror(escapedname(name) + ": " + fill(tr(wxS("is not a regular file"))));
            } else if (topath(name, path)) {
                FileMessages messages(name);
                hashed = hashtext(digits, path, 0);
                if (!hashed)
                    messages.fail(fill(tr(wxS("could not be hashed"))), "");
            }
            if (!hashed) {
                // --status silences the result lines, while the reason above still goes to
                // standard error.
                if (!status)
                    clioutput(shown + ": FAILED open or read\n");
                return;
            }
            // The digests are compared as text, not as numbers, so a listed "07" does not equal
            // "7".
            const bool same = digits.utf8_string() == files[i].digits;
            outcomes[i] = same ? Outcome::match : Outcome::mismatch;
            if (!status && (!same || !line.quiet()))
                clioutput(shown + (same ? ": OK\n" : ": FAILED\n"));
        });
        const auto count = [&](Outcome o) {
            return static_cast<std::size_t>(std::count(outcomes.begin(), outcomes.end(), o));
        };
        const std::size_t mismatches = count(Outcome::mismatch), unread = count(Outcome::unread);
        if (!status) {
            // sha256sum's words; the count is one or more.
            const auto summary = [](std::size_t n, const wxString& one, const wxString& many) {
                clierror(fill(n == 1 ? one : many, {std::to_string(n)}));
            };
            if (malformed > 0)
                summary(malformed, tr(wxS("WARNING: %s line is improperly formatted")),
                     tr(wxS("WARNING: %s lines are improperly formatted")));
            if (unread > 0)
                summary(unread, tr(wxS("WARNING: %s listed file could not be read")),
                     tr(wxS("WARNING: %s listed files could not be read")));
            if (mismatches > 0)
                summary(mismatches, tr(wxS("WARNING: %s computed checksum did NOT match")),
                     tr(wxS("WARNING: %s computed checksums did NOT match")));
        }
        // With three listed files, two missing and one matching is a success, but three missing is
        // a failure, because nothing was checked.
        if (ignoremissing && count(Outcome::missing) == files.size()) {
            if (!status)
                clierror(listname + ": " + fill(tr(wxS("no file was verified"))));
            failed = true;
        }
        // Malformed lines beside good ones change the exit status only under --strict.
        if (mismatches > 0 || unread > 0 || (strict && malformed > 0))
            failed = true;
    }
    return failed ? 1 : 0;
}
