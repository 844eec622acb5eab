// Number files through the output writer and the checked input reader.
#include "files/numberfile.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "files/inputfile.h"
#include "files/outputfile.h"
#include "numtheory/slidefac.h"
#include "report/messages.h"

bool lonufil(longnumber& n, const wxString& path)
{
    OutputFile out;
    const bool opened = out.open(path.utf8_string(), {.replace = true});
    recount(n, false);
    trimnum(n);
    if (!opened) {
        shownews(tr(wxS("lonufil \n not opened for writing error\n for: ")) + path);
        return false;
    }
    if (out.write(n.digits, n.size) && out.commit())
        return true;
    shownews(tr(wxS("lonufil write error\n for: ")) + path);
    return false;
}

bool lonufil_read(longnumber& n, const wxString& path)
{
    InputFile in;
    const std::string name = path.utf8_string();
    if (name.empty() || !in.openfile(name, false)) {
        shownews(tr(wxS("lonufil \n not opened for reading error\n for: ")) + path);
        return false;
    }
    auto readerror = [&] {
        shownews(tr(wxS("lonufil read error\n for: ")) + path);
        return false;
    };
    const std::int64_t length = in.regularsize();
    if (length < 0 || static_cast<std::uint64_t>(length) > std::numeric_limits<std::uint32_t>::max())
        return readerror();
    const auto bytes = static_cast<std::uint32_t>(length);
    if (bytes == 0) {
        // Nothing to read: resize refuses the length 0 with its warning and
        // the value stays.
        resize(n, 0, false);
    } else {
        // Read into a storage of its own, so that a failed read leaves n as
        // it was; it becomes n's storage only when every byte is in.
        LocalNum content(1);
        if (!resize(content, bytes, false))
            return readerror();
        if (in.read(content->digits, bytes) != static_cast<std::int64_t>(bytes))
            return readerror();
        std::swap(n, content.get());
    }
    n.counted = 0;
    recount(n, false);
    trimnum(n);
    return true;
}

bool slidefac(longnumber& a, longnumber& e, longnumber& m)
{
    return slidefac(a, e, m, [](const wxString& name, longnumber& n) { lonufil(n, name); });
}
