#include "app/appicon.h"

#include <cstddef>

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/mstream.h>

namespace {

struct embeddedicon {
    int size;
    const unsigned char* png;
    std::size_t length;
};

#include "appicons.inc"

} // namespace

wxIconBundle appicons()
{
    // The application registers every image handler at start; a window built
    // without it (a test) still needs the PNG reader.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);

    wxIconBundle bundle;
    for (const embeddedicon& e : embeddedicons) {
        wxMemoryInputStream in(e.png, e.length);
        wxImage image(in, wxBITMAP_TYPE_PNG);
        if (!image.IsOk())
            continue;
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(image));
        bundle.AddIcon(icon);
    }
    return bundle;
}
