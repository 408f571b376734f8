#include "panels/PanelBase.h"

#include "editor/ClipSamples.h"
#include "editor/Fonts.h"
#include "editor/Palette.h"
#include "editor/WindowRenderer.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace zorlin
{

namespace
{
    constexpr float corner = PanelBase::cornerRadius;
    constexpr int screwInset = 11;
    constexpr int textLeft = 22;
    constexpr int presetTop = 10;
    constexpr int presetHeight = 16;
    // The header's text, preset box and arrow lie above this.
    constexpr int headerDepth = 30;

    juce::Font kerned (float height, bool bold, float kerning)
    {
        return fonts::make (height, bold).withExtraKerningFactor (kerning);
    }

    juce::Font headerFont() { return kerned (9.5f, true, 0.09f); }

    float frac (float x) noexcept { return x - std::floor (x); }

    // A face kept as an image of the screen pixels it covers. The image is
    // drawn shifted by where the face's corner falls between two screen
    // pixels, so that copying it back lands on whole pixels: the renderer
    // then copies rows instead of resampling every pixel of a repaint, and
    // the copy shows what painting in place would.
    //
    // Two images are kept: the plate with everything the panel paints itself
    // (header, sections, captions, its live drawings), and that plate with
    // the controls on top. A lamp, a meter or a knob turned by the animation
    // repaints only its own box: the plate's pixels under the box are copied
    // back and the controls in it drawn over them, so the panel's own paint
    // routine, with its text and paths, does not run at all.
    class KeptFace : public juce::CachedComponentImage
    {
    public:
        explicit KeptFace (juce::Component& c) : owner (c) {}

        void paint (juce::Graphics& g) override
        {
            const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
            const auto shift = pixelShift (scale);
            const auto bounds = owner.getLocalBounds();
            const auto w = juce::jmax (1, (int) std::ceil (shift.x + (float) bounds.getWidth() * scale));
            const auto h = juce::jmax (1, (int) std::ceil (shift.y + (float) bounds.getHeight() * scale));
            if (! image.isValid() || image.getWidth() != w || image.getHeight() != h || scale != shownScale
                || shift != shownShift)
            {
                image = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
                plate = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
                shownScale = scale;
                shownShift = shift;
                valid.clear();
                plateValid.clear();
                cutTiles();
            }

            const auto toImage = juce::AffineTransform::scale (scale).translated (shift);
            const juce::Rectangle<int> all (w, h);
            if (! valid.containsRectangle (all))
            {
                juce::RectangleList<int> stale (all);
                stale.subtract (valid);
                stale.consolidate();
                // A scatter of boxes is drawn as one when that is cheaper than
                // running the controls' paint once per box.
                if (stale.getNumRectangles() > maxBoxes)
                    stale = juce::RectangleList<int> (stale.getBounds());
                for (const auto& box : stale)
                    compose (box, toImage);
                valid = all;
            }

            // Drawn in the face image's pixels, which land on whole screen
            // pixels. The window's renderer copies each box of the clip
            // straight from the image. Under another renderer and a clip of
            // scattered boxes each part of the face is laid down as a fill of
            // its own box with the image as the brush: the renderer then
            // copies the pixels of each box of the clip in turn, where drawing
            // the image would cut every box of the clip out of every row of
            // the image. The opaque middle is copied without blending; only
            // the rim with its rounded corners is blended over the case.
            const juce::Graphics::ScopedSaveState saved (g);
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            g.addTransform (toImage.inverted());
            const auto& shown = interiorOpaque && owner.getAlpha() >= 1.0f ? opaqueParts : wholeParts;
            g.setColour (juce::Colours::black.withAlpha (owner.getAlpha()));
            const auto byClipRectangle = copiesImagesByClipRectangle (g);
            for (const auto& part : shown)
            {
                const auto box = part.image.getBounds() + part.at;
                if (! g.clipRegionIntersects (box))
                    continue;
                // A clip that takes a few points spread over the part most
                // likely takes all of it, as a full repaint does: a plain
                // copy of the image is then the cheaper.
                if (byClipRectangle || clipTakesSamples (g, box))
                    g.drawImageTransformed (part.image, juce::AffineTransform::translation (part.at.toFloat()));
                else
                    copyOnto (g, part, owner.getAlpha());
            }
        }

        bool invalidateAll() override
        {
            valid.clear();
            plateValid.clear();
            return true;
        }

        bool invalidate (const juce::Rectangle<int>& area) override
        {
            if (! image.isValid())
                return true;
            const auto pixels = toPixels (area);
            valid.subtract (pixels);
            if (! insideOneControl (area))
                plateValid.subtract (pixels);
            return true;
        }

        void releaseResources() override
        {
            image = {};
            plate = {};
            opaque = {};
            wholeParts.clear();
            opaqueParts.clear();
            interiorOpaque = false;
        }

    private:
        static constexpr int maxBoxes = 8;
        // A part of the face: an image, and where its corner lies in the
        // face image.
        struct Part
        {
            juce::Image image;
            juce::Point<int> at;
        };

        // Fills a part's box of the face image with the part as the brush.
        // The renderer rounds the box out to whole screen pixels, and the
        // zoom's rounding errors could widen it by a row of the repeating
        // brush: the box is drawn pulled in by a hundredth of a pixel.
        static void copyOnto (juce::Graphics& g, const Part& part, float alpha)
        {
            const auto box = part.image.getBounds() + part.at;
            const auto w = (float) box.getWidth(), h = (float) box.getHeight();
            const auto inward = juce::AffineTransform::scale ((w - 0.02f) / w, (h - 0.02f) / h,
                                                             box.toFloat().getCentreX(), box.toFloat().getCentreY());
            const juce::Graphics::ScopedSaveState saved (g);
            g.addTransform (inward);
            g.setFillType (juce::FillType (part.image, juce::AffineTransform::translation (part.at.toFloat())
                                                           .followedBy (inward.inverted())));
            g.setOpacity (alpha);
            g.fillRect (box);
        }

        // The image pixels a box of the face touches.
        juce::Rectangle<int> toPixels (juce::Rectangle<int> area) const
        {
            return area.toFloat()
                .transformedBy (juce::AffineTransform::scale (shownScale).translated (shownShift))
                .getSmallestIntegerContainer()
                .getIntersection (image.getBounds());
        }

        // A repaint that stays inside one control is that control's: the
        // panel's own drawing under it has not changed.
        bool insideOneControl (juce::Rectangle<int> area) const
        {
            const auto whole = owner.getLocalBounds();
            for (auto* child : owner.getChildren())
                if (child->isVisible() && child->getBounds() != whole && child->getBounds().contains (area))
                    return true;
            return false;
        }

        // Draws the image pixels of one box again: the plate's from the
        // panel's own paint if they are stale, then the controls over them.
        void compose (juce::Rectangle<int> box, const juce::AffineTransform& toImage)
        {
            if (! plateValid.containsRectangle (box))
            {
                // Whole rows: where the plate is resampled as it is drawn, a
                // row's pixels depend on where the drawn run starts, and a
                // run from the face's left edge gives what a full paint does.
                const auto rows = box.withX (0).withWidth (plate.getWidth());
                // Painted by the window's renderer: the plate under those rows
                // is copied from its image row by row, where JUCE's renderer
                // would cut them out of an edge table as tall as the face.
                WindowRenderer renderer (plate, {}, juce::RectangleList<int> (rows));
                juce::Graphics g (renderer);
                auto& context = g.getInternalContext();
                context.setFill (juce::Colours::transparentBlack);
                context.fillRect (rows, true);
                context.setFill (juce::Colours::black);
                context.addTransform (toImage);
                owner.paint (g);
                plateValid.add (rows);
            }

            copyPixels (plate, image, box);
            drawControls (box, toImage);
            copyMiddle (box);
        }

        // The panel's children over the plate's pixels in one box of the image.
        void drawControls (juce::Rectangle<int> box, const juce::AffineTransform& toImage)
        {
            const auto area = box.toFloat().transformedBy (toImage.inverted()).getSmallestIntegerContainer();

            WindowRenderer renderer (image, {}, juce::RectangleList<int> (box));
            juce::Graphics g (renderer);
            g.addTransform (toImage);
            for (auto* child : owner.getChildren())
            {
                if (! child->isVisible())
                    continue;
                const juce::Graphics::ScopedSaveState saved (g);
                if (child->isTransformed())
                    g.addTransform (child->getTransform());
                else if (! area.intersects (child->getBounds()))
                    continue;
                if (! g.reduceClipRegion (child->getBounds()))
                    continue;
                g.setOrigin (child->getPosition());
                if (auto* kept = child->getCachedComponentImage())
                    kept->paint (g);
                else
                    child->paintEntireComponent (g, false);
            }
            owner.paintOverChildren (g);
        }

        // The face's middle, well inside the plate's rounded corners, where
        // the plate covers every pixel: an opaque image of its own, and the
        // rim around it as four strips of the face image.
        void cutTiles()
        {
            const auto margin = PanelBase::cornerRadius * shownScale + 2.0f;
            const auto middle = owner.getLocalBounds().toFloat()
                                    .transformedBy (juce::AffineTransform::scale (shownScale).translated (shownShift))
                                    .reduced (margin);
            const auto left = (int) std::ceil (middle.getX()), top = (int) std::ceil (middle.getY());
            const auto right = (int) std::floor (middle.getRight()), bottom = (int) std::floor (middle.getBottom());
            interior = right > left && bottom > top ? juce::Rectangle<int> (left, top, right - left, bottom - top)
                                                    : juce::Rectangle<int>();
            interiorOpaque = false;
            wholeParts.clear();
            opaqueParts.clear();
            wholeParts.push_back ({ image, {} });
            if (interior.isEmpty())
                return;

            opaque = juce::Image (juce::Image::RGB, interior.getWidth(), interior.getHeight(), false,
                                  juce::SoftwareImageType());
            const auto w = image.getWidth(), h = image.getHeight();
            const juce::Rectangle<int> rims[] { { 0, 0, w, interior.getY() },
                                                { 0, interior.getBottom(), w, h - interior.getBottom() },
                                                { 0, interior.getY(), interior.getX(), interior.getHeight() },
                                                { interior.getRight(), interior.getY(), w - interior.getRight(),
                                                  interior.getHeight() } };
            for (const auto& rim : rims)
                if (! rim.isEmpty())
                    opaqueParts.push_back ({ image.getClippedImage (rim), rim.getPosition() });
            opaqueParts.push_back ({ opaque, interior.getPosition() });
        }

        // Brings the middle's copy up to date for a box of the face image.
        // A pixel there that is not opaque (a panel that leaves a hole) sends
        // every later copy back through blending.
        void copyMiddle (juce::Rectangle<int> box)
        {
            const auto part = box.getIntersection (interior);
            if (part.isEmpty() || ! opaque.isValid())
                return;
            if (part == interior)
                interiorOpaque = true;
            if (! copyOpaquePart (image, part, opaque, part.getPosition() - interior.getPosition()))
                interiorOpaque = false;
        }

        static void copyPixels (juce::Image& from, juce::Image& to, juce::Rectangle<int> box)
        {
            const juce::Image::BitmapData source (from, box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                                                  juce::Image::BitmapData::readOnly);
            juce::Image::BitmapData target (to, box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                                            juce::Image::BitmapData::writeOnly);
            const auto rowBytes = (size_t) box.getWidth() * (size_t) source.pixelStride;
            for (int y = 0; y < box.getHeight(); ++y)
                std::memcpy (target.getLinePointer (y), source.getLinePointer (y), rowBytes);
        }

        juce::Point<float> pixelShift (float scale) const { return PanelBase::pixelShiftOf (owner, scale); }

        juce::Component& owner;
        juce::Image image;
        juce::Image plate;
        // What of each image is up to date, in image pixels.
        juce::RectangleList<int> valid;
        juce::RectangleList<int> plateValid;
        juce::Rectangle<int> interior;
        juce::Image opaque;
        // The face image whole, and its rim with the opaque middle.
        std::vector<Part> wholeParts;
        std::vector<Part> opaqueParts;
        // Whether every pixel of the middle was opaque when it was last copied
        // whole, and stayed so since.
        bool interiorOpaque = false;
        float shownScale = 0.0f;
        juce::Point<float> shownShift;
    };
} // namespace

PanelBase::PanelBase (const juce::String& t, const juce::String& s, const juce::String& instanceTag)
    : title (t), subtitle (s), tag (instanceTag)
{
}

PanelBase::~PanelBase() = default;

bool PanelBase::isPopupClick (const juce::MouseEvent& e)
{
    return e.mods.isRightButtonDown() || e.mods.isCtrlDown();
}

juce::Rectangle<int> PanelBase::presetBoxBounds() const
{
    if (! onPresetMenu)
        return {};
    const auto w = getWidth();
    const auto boxWidth = w < 174 ? 58 : juce::jmin (w / 3, 104);
    return { w - 22 - boxWidth, presetTop, boxWidth, presetHeight };
}

//==============================================================================
void PanelBase::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto bounds = getLocalBounds().toFloat();

    drawPlate (g);

    // A lamp or a live drawing repaints a small box of the face: what lies
    // wholly outside it is not stroked or laid out at all.
    const auto clip = g.getClipBounds();
    if (! getLocalBounds().reduced ((int) corner + 2).contains (clip))
    {
        g.setColour (colours::panelEdge);
        g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (w - 1, 0), (float) juce::jmax (h - 1, 0), corner, 1.0f);
    }

    if (g.clipRegionIntersects ({ 0, 0, w, 4 }))
    {
        g.setColour (juce::Colours::white.withAlpha (0.35f));
        g.drawLine (3.0f, 1.5f, (float) w - 3.0f, 1.5f, 1.0f);
    }

    const auto right = w - screwInset;
    const auto bottom = h - screwInset;
    for (const auto& screw : { juce::Point<int> (screwInset, screwInset), { right, screwInset }, { screwInset, bottom }, { right, bottom } })
        if (g.clipRegionIntersects (juce::Rectangle<int> (screw, screw).expanded (6)))
            drawScrew (g, (float) screw.x, (float) screw.y);

    if (title.isNotEmpty() && (g.clipRegionIntersects ({ 0, 0, w, headerDepth }) || (showBrand && g.clipRegionIntersects ({ 0, h - 16, w, 14 }))))
        paintHeader (g);

    paintPanel (g);

    if (animBadge)
    {
        const juce::Rectangle<int> badge (w - 66, 30, 54, 14);
        g.setColour (colours::accent.withAlpha (0.95f));
        g.drawRoundedRectangle (bounds.reduced (3.0f), 5.0f, 2.0f);
        g.fillRoundedRectangle (badge.toFloat(), 3.0f);
        g.setColour (juce::Colours::black.withAlpha (0.78f));
        g.setFont (fonts::make (8.0f, true));
        g.drawText ("ANIM", badge, juce::Justification::centred, false);
    }
}

juce::String PanelBase::headerText() const
{
    const auto tagPart = tag.isNotEmpty() ? "  " + tag : juce::String();
    const auto full = title + "    " + subtitle + tagPart;
    // A narrow panel keeps its name and instance and drops the description.
    if ((int) std::ceil (fonts::textWidth (headerFont(), full)) > headerTextWidth())
        return title + tagPart;
    return full;
}

int PanelBase::headerTextWidth() const
{
    const auto box = presetBoxBounds();
    const auto rightLimit = box.isEmpty() ? getWidth() - 22 : box.getX() - 8;
    return juce::jmax (rightLimit, 46) - textLeft;
}

void PanelBase::paintHeader (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto box = presetBoxBounds();

    g.setColour (colours::text);
    g.setFont (headerFont());
    g.drawText (headerText(), juce::Rectangle<int> (textLeft, 12, headerTextWidth(), 12), juce::Justification::centredLeft, true);

    if (! box.isEmpty())
    {
        const auto boxF = box.toFloat();
        g.setColour (colours::boxLine.withAlpha (presetHover ? 0.2f : 0.1f));
        g.fillRoundedRectangle (boxF, 2.5f);
        g.setColour (colours::boxLine.withAlpha (presetHover ? 0.85f : 0.55f));
        g.drawRoundedRectangle (boxF.getX() + 0.5f, boxF.getY() + 0.5f, boxF.getWidth() - 1.0f, boxF.getHeight() - 1.0f,
                                2.5f, 0.8f);

        g.setColour (presetName == "Custom" ? colours::textDim : colours::text);
        g.setFont (kerned (7.2f, false, 0.05f));
        g.drawText (presetName.toUpperCase(),
                    juce::Rectangle<int> (box.getX() + 6, presetTop, juce::jmax (box.getWidth() - 19, 0), presetHeight),
                    juce::Justification::centredLeft, true);

        const auto cx = (float) (box.getRight() - 7);
        const auto cy = 18.0f;
        juce::Path arrow;
        arrow.addTriangle (cx - 3.0f, cy - 1.5f, cx + 3.0f, cy - 1.5f, cx, cy + 2.2f);
        g.setColour (colours::textDim);
        g.fillPath (arrow);
    }

    if (showBrand)
    {
        g.setColour (colours::textDim);
        g.setFont (kerned (6.5f, false, 0.12f));
        g.drawText ("OKTRA-LAB", juce::Rectangle<int> (0, h - 13, w, 8), juce::Justification::centred, true);
    }
}

void PanelBase::paintPanel (juce::Graphics&)
{
}

void PanelBase::drawScrew (juce::Graphics& g, float cx, float cy)
{
    const juce::Rectangle<float> head (cx - 4.0f, cy - 4.0f, 8.0f, 8.0f);
    g.setColour (juce::Colour (0xffc3c2bd));
    g.fillEllipse (head);
    g.setColour (juce::Colour (0xff6f6f6a));
    g.drawEllipse (head, 1.0f);
    g.setColour (juce::Colour (0xff55555a));
    g.drawLine (cx - 2.6f, cy - 1.2f, cx + 2.6f, cy + 1.2f, 1.2f);
}

void PanelBase::sectionBox (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& label) const
{
    // Its outline only where the clip reaches past the box's inside, away
    // from its rounded corners, and reaches the box at all.
    if (g.clipRegionIntersects (area.expanded (2)) && ! area.reduced (5).contains (g.getClipBounds()))
    {
        g.setColour (colours::boxLine);
        g.drawRoundedRectangle (area.toFloat(), 4.0f, 1.2f);
    }
    if (label.isEmpty())
        return;

    const juce::Rectangle<int> notch (area.getX() + 10, area.getY() - 5, 5 * label.length() + 12, 10);
    if (! g.clipRegionIntersects (notch.expanded (2)))
        return;
    g.setColour (colours::panel);
    g.fillRect (notch);
    g.setColour (colours::text);
    g.setFont (fonts::make (8.0f, true));
    g.drawText (label, notch, juce::Justification::centred, true);
}

void PanelBase::repaintMove (juce::Rectangle<int> was, juce::Rectangle<int> is)
{
    if (was.expanded (1).intersects (is))
    {
        repaint (was.getUnion (is));
        return;
    }
    repaint (was);
    repaint (is);
}

const juce::Image& PanelBase::surfaceTexture()
{
    const auto w = getWidth();
    const auto h = getHeight();
    if (surfaceCache.isValid() && surfaceGen == gThemeGen && surfaceCache.getWidth() == w && surfaceCache.getHeight() == h)
        return surfaceCache;

    surfaceGen = gThemeGen;
    surfaceCache = juce::Image (juce::Image::ARGB, juce::jmax (w, 1), juce::jmax (h, 1), true);
    juce::Graphics g (surfaceCache);
    drawSurface (g, w, h);
    return surfaceCache;
}

const juce::Image& PanelBase::plate()
{
    const auto w = getWidth();
    const auto h = getHeight();
    if (plateCache.isValid() && plateGen == gThemeGen && plateCache.getWidth() == w && plateCache.getHeight() == h)
        return plateCache;

    plateGen = gThemeGen;
    plateCache = juce::Image (juce::Image::ARGB, juce::jmax (w, 1), juce::jmax (h, 1), true);
    juce::Graphics g (plateCache);
    const auto bounds = getLocalBounds().toFloat();

    g.setGradientFill (juce::ColourGradient (colours::panelHi, 0.0f, 0.0f, colours::panelLo, 0.0f, (float) h, false));
    g.fillRoundedRectangle (bounds, corner);

    g.drawImageAt (surfaceTexture(), 0, 0);

    // A light from the upper right: the plate darkens towards its lower left.
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, bounds.getCentreX(), bounds.getCentreY(),
                                             juce::Colours::black.withAlpha (0.2f), 0.0f, (float) h, true));
    g.fillRoundedRectangle (bounds, corner);
    return plateCache;
}

juce::Point<float> PanelBase::pixelShiftOf (const juce::Component& c, float scale)
{
    const auto* top = c.getTopLevelComponent();
    if (top == &c || ! std::isfinite (scale) || scale <= 0.0f)
        return {};
    const auto origin = top->getLocalPoint (&c, juce::Point<float>());
    const auto unit = top->getLocalPoint (&c, juce::Point<float> (1.0f, 0.0f)) - origin;
    const auto length = unit.getDistanceFromOrigin();
    if (! std::isfinite (length) || length <= 0.0f)
        return {};
    const auto windowPixel = scale / length;
    const juce::Point<float> shift { frac (origin.x * windowPixel), frac (origin.y * windowPixel) };
    return std::isfinite (shift.x) && std::isfinite (shift.y) ? shift : juce::Point<float>();
}

void PanelBase::keepFaceFor (double zoom)
{
    const auto keep = std::isfinite (zoom) && zoom > 0.0 && zoom <= (double) largestZoomedPlate;
    if (keep != (getCachedComponentImage() != nullptr))
        setCachedComponentImage (keep ? new KeptFace (*this) : nullptr);
}

void PanelBase::drawPlate (juce::Graphics& g)
{
    const auto& base = plate();
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (scale == 1.0f || ! std::isfinite (scale) || scale <= 0.0f || scale > largestZoomedPlate)
    {
        g.drawImageAt (base, 0, 0);
        return;
    }

    // At another zoom the renderer would resample the whole plate on every
    // repaint; resampled once into an image of the screen's pixels, a repaint
    // copies them. Beyond 1.5 times the plates of a full rack would hold a
    // hundred megabytes, and there the plate is resampled as it is drawn.
    const auto w = (int) std::ceil ((float) getWidth() * scale);
    const auto h = (int) std::ceil ((float) getHeight() * scale);
    if (! zoomedPlate.isValid() || zoomedScale != scale || zoomedFrom != base.getPixelData()
        || zoomedPlate.getWidth() != w || zoomedPlate.getHeight() != h)
    {
        zoomedPlate = juce::Image (juce::Image::ARGB, juce::jmax (w, 1), juce::jmax (h, 1), true);
        juce::Graphics zoomed (zoomedPlate);
        zoomed.addTransform (juce::AffineTransform::scale (scale));
        zoomed.drawImageAt (base, 0, 0);
        zoomedScale = scale;
        zoomedFrom = base.getPixelData();
    }

    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (zoomedPlate, juce::AffineTransform::scale (1.0f / scale));
}

//==============================================================================
void PanelBase::mouseMove (const juce::MouseEvent& e)
{
    const auto hover = presetBoxBounds().contains (e.getPosition());
    if (hover != presetHover)
    {
        presetHover = hover;
        repaint();
    }
}

void PanelBase::mouseExit (const juce::MouseEvent&)
{
    if (presetHover)
    {
        presetHover = false;
        repaint();
    }
}

void PanelBase::mouseDown (const juce::MouseEvent& e)
{
    const auto popup = isPopupClick (e);
    if (e.y >= headerHeight)
    {
        if (popup && onContextMenu)
            onContextMenu (this);
        return;
    }

    // The header: the preset box and every popup click open the preset menu;
    // any other press picks the module up.
    if (popup || presetBoxBounds().contains (e.getPosition()))
    {
        if (onPresetMenu)
            onPresetMenu (this);
        return;
    }

    if (onHeaderDrag)
    {
        headerDragging = true;
        onHeaderDrag (this, 0, e.getScreenPosition());
    }
}

void PanelBase::mouseDrag (const juce::MouseEvent& e)
{
    if (headerDragging && onHeaderDrag)
        onHeaderDrag (this, 1, e.getScreenPosition());
}

void PanelBase::mouseUp (const juce::MouseEvent& e)
{
    if (headerDragging && onHeaderDrag)
    {
        headerDragging = false;
        // A copy: the drop may re-lay the rack, and whoever handles it may
        // replace the hook.
        auto hook = onHeaderDrag;
        hook (this, 2, e.getScreenPosition());
    }
}

} // namespace zorlin
