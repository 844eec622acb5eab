#include "files/filekind.h"

namespace {

struct Ending {
    std::string_view text;
    FileKind kind;
};

// A key set's ending ends in "_c3" too: the longer ending is looked at first.
constexpr Ending endings[] = {
    {".r_key_c3", FileKind::keyset},    {".r_exp", FileKind::publickey}, {"_c3", FileKind::enciphered},
    {"_rsa", FileKind::hybrid},         {".sig", FileKind::signature},   {".rsg", FileKind::rsasignature},
};

} // namespace

FileKind filekind(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    for (const Ending& e : endings)
        if (name.size() > e.text.size() && name.ends_with(e.text))
            return e.kind;
    return FileKind::other;
}
