/*
 * Samples two pixels of each icon in the bundle, a clear corner and a blue opaque point, and then
 * checks that the main window carries an icon of each size. Both tests take their sizes from
 * appiconsizes, so a size added there is tested without a change here.
 */
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/weakref.h>

#include "app/appicon.h"
#include "app/frame.h"
#include "app/guitest.h"

namespace {

// The icon's own pixels, as drawn: a sheet with a padlock on a clear ground.
void expectdrawn(const wxIcon& icon, int size)
{
    ASSERT_TRUE(icon.IsOk()) << size;
    EXPECT_EQ(icon.GetWidth(), size);
    EXPECT_EQ(icon.GetHeight(), size);
    wxBitmap bitmap;
    bitmap.CopyFromIcon(icon);
    const wxImage image = bitmap.ConvertToImage();
    ASSERT_TRUE(image.HasAlpha()) << size;
    EXPECT_EQ(image.GetAlpha(0, 0), 0) << size << ": the corner stays clear";
    // A point of the padlock's body, left of its keyhole.
    const int x = size * 48 / 128;
    // Multiplying before dividing keeps the integer fractions from becoming zero: size 64 samples
    // the point (24, 50).
    const int y = size * 100 / 128;
    EXPECT_EQ(image.GetAlpha(x, y), 255) << size << ": the padlock is opaque";
    EXPECT_GT(image.GetBlue(x, y), image.GetRed(x, y) + 100) << size << ": and blue";
}

} // namespace

TEST(AppIcon, OneIconForEverySizeOfTheTheme)
{
    const wxIconBundle bundle = appicons();
    ASSERT_EQ(bundle.GetIconCount(), sizeof appiconsizes / sizeof appiconsizes[0]);
    for (const int size : appiconsizes)
        expectdrawn(bundle.GetIconOfExactSize(size), size);
}

TEST(AppIcon, TheMainWindowCarriesIt)
{
    wxWeakRef<quorvelFrame> frame = new quorvelFrame(nullptr, -1);
    const wxIconBundle& icons = frame->GetIcons();
    EXPECT_EQ(icons.GetIconCount(), sizeof appiconsizes / sizeof appiconsizes[0]);
    for (const int size : appiconsizes)
        EXPECT_TRUE(icons.GetIconOfExactSize(size).IsOk()) << size;
    // Destroy only schedules the deletion of a top-level window, which is why settle follows.
    frame->Destroy();
    settle();
}
