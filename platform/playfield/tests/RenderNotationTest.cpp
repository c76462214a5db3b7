/*
 * Lays real scores out as notation, draws them into images and checks both the layout numbers and
 * the pixels. layOut loads a score, spaces its first track and prepares the notation, which has to
 * happen before notes can be rated or drawn. The drawing tests turn on glyph recording, render,
 * and then look for ink inside the device box of each recorded glyph. Several tests also save
 * their image in the working directory, so that a person can look at the result.
 */
#include <Playfield/GameDataPaths.h>
#include <Playfield/GameStatePitch.h>
#include <Playfield/GameStatePoints.h>
#include <Playfield/PitchToPixel.h>
#include <Playfield/RenderImages.h>
#include <Playfield/RenderNotation.h>
#include <Playfield/RenderPitch.h>
#include <Playfield/RenderPoints.h>
#include <Playfield/RenderStack.h>
#include <Playfield/UIColors.h>

#include <Scorebase/MusicXMLParser.h>
#include <Scorebase/SequenceSpacing.h>
#include <Scorebase/SequenceTrack.h>
#include <Scorebase/Song.h>
#include <Scorebase/StaffSymbols.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRawFont>

#include <cmath>
#include <map>

#include <KorvTest/TraceCapture.h>

#include <gtest/gtest.h>

using namespace Playfield;
using namespace Scorebase;

namespace {

// Gives null both when the file can't be opened and when it doesn't parse; callers check the
// pointer before they use the song.
std::shared_ptr<Song> loadScore(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    MusicXMLParser parser;
    if (!parser.parseXML(file.readAll(), MusicXMLParser::Params()))
        return {};
    return parser.asSong();
}

// Holds the song and its spacing next to the notation prepared from them, so all three live until
// the test ends.
struct Staff
{
    std::shared_ptr<Song> song;
    SequenceSpacing spacing;
    std::shared_ptr<RenderNotation> notation = std::make_shared<RenderNotation>();
};

// Lays the melody out as the game does, in compressed spacing.
bool layOut(Staff& staff, const QString& path)
{
    staff.song = loadScore(path);
    if (!staff.song || !staff.song->track(0))
        return false;
    staff.spacing.addTrack(staff.song->track(0));
    const RenderNotation::Params params = RenderNotation::Params::makeCompressedGaming(1.0f, 30.0f);
    // The spacing takes its widths and its barline rule from the notation's own parameters. If the
    // two were set apart, the locations would be calculated for another scale than the one the
    // staff is drawn with.
    SequenceSpacing::Params spacingParams;
    spacingParams.noteWidthUnits = params.noteWidthUnit;
    spacingParams.sixteenthPixels = params.pixelsPerSixteenth;
    spacingParams.logarithmBase = params.logarithmicBase;
    spacingParams.centerBarlines = params.centerBarlines;
    staff.spacing.calculateLocations(spacingParams, staff.song->timing());
    return staff.notation->prepare(staff.spacing, params, nullptr);
}

// The whole staff at half size on white.
QImage renderWhole(RenderNotation& notation, float scale = 0.5f)
{
    const QRectF area = notation.area();
    // The image is just as large as the scaled area. The area also serves as both rectangles of
    // the context, so its top left corner lands on pixel (0, 0); tests that look up a note's pixel
    // subtract that corner and multiply by the same scale.
    QImage image((area.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        RenderObject::Context context(&image, area, area, false);
        context.painter().setTransform(context.screenTransform());
        RenderStack stack;
        // The stack wants shared ownership but the caller keeps the notation, hence the deleter
        // that does nothing. The pointer must not outlive this call, and the stack that holds it
        // ends with the block.
        stack.appendObject(std::shared_ptr<RenderNotation>(&notation, [](RenderNotation*) {}));
        stack.render(context);
    }
    return image;
}

// Counts the pixels with a grey value below 160. White is 255 and doesn't count, while pure red is
// 87 and pure green 127, so strongly coloured signs count as well as black ones. The box is
// clipped to the image first; a box wholly outside leaves nothing to loop over and gives 0.
int inkIn(const QImage& image, const QRect& box)
{
    int ink = 0;
    const QRect inside = box.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            ink += qGray(image.pixel(x, y)) < 160 ? 1 : 0;
    }
    return ink;
}

// The parameter is a file name below the scores root.
class BundledStaff : public testing::TestWithParam<const char*>
{ };

} // namespace

TEST_P(BundledStaff, EverySymbolIsInTheFontAndLeavesInk)
{
    const QString path = GameDataPaths::scoresRoot() + "/" + GetParam();
    Staff staff;
    ASSERT_TRUE(QFile::exists(GameDataPaths::fontPath("bravura.otf")))
        << "the music font is missing: run scripts/setup";
    ASSERT_TRUE(layOut(staff, path)) << path.toStdString();
    ASSERT_GT(staff.notation->noteCount(), 0);

    QRawFont font(GameDataPaths::fontPath("bravura.otf"), 40.0);
    ASSERT_TRUE(font.isValid());
    // A character the font lacks could still leave ink as a replacement box, so the font is asked
    // about each code point as well as the picture.
    for (char32_t codePoint : staff.notation->codePointsUsed())
        EXPECT_TRUE(font.supportsCharacter(static_cast<uint>(codePoint)))
            << std::hex << "U+" << static_cast<unsigned>(codePoint);

    // The first note played well, the second badly: both in their rating's colour.
    staff.notation->setNoteState(0, 1, 1.0f);
    staff.notation->setNoteState(1, 1, 0.0f);
    EXPECT_EQ(staff.notation->noteColor(0), UIColors::instance().good);
    EXPECT_EQ(staff.notation->noteColor(1), UIColors::instance().bad);
    // The third note has no rating and keeps the staff's own colour.
    EXPECT_EQ(staff.notation->noteColor(2), staff.notation->color());

    // Recording has to be on before the drawing starts, or there would be no boxes to check
    // afterwards.
    staff.notation->setRecordGlyphs(true);
    const QImage image = renderWhole(*staff.notation);
    const QString png = QDir::current().filePath(QString("staff-%1.png").arg(QFileInfo(path).completeBaseName()));
    ASSERT_TRUE(image.save(png));

    const auto& glyphs = staff.notation->drawnGlyphs();
    ASSERT_FALSE(glyphs.empty());
    for (const auto& drawn : glyphs) {
        // toAlignedRect rounds outwards, so thin signs such as stems or dots keep their edge
        // pixels inside the box.
        EXPECT_GT(inkIn(image, drawn.deviceBox.toAlignedRect()), 0)
            << std::hex << "U+" << static_cast<unsigned>(drawn.codePoint) << " at " << drawn.deviceBox.x() << ","
            << drawn.deviceBox.y();
    }

    // The rated heads show their colour where they stand (a hollow head only on its rim).
    auto colouredAround = [&](int noteIndex, auto isColour) {
        // The 0.5 is renderWhole's default scale and has to change with it. A note 200 units right
        // of the area's left edge, for example, is looked for at pixel column 100.
        const QPoint centre
            = ((staff.notation->noteCenter(noteIndex) - staff.notation->area().topLeft()) * 0.5).toPoint();
        int count = 0;
        // The window is 17 by 17 pixels, 289 in all. More than 5 coloured ones are enough, because
        // a hollow head has little but its rim to show.
        for (int dy = -8; dy <= 8; ++dy) {
            for (int dx = -8; dx <= 8; ++dx)
                count += isColour(image.pixelColor(centre + QPoint(dx, dy))) ? 1 : 0;
        }
        return count;
    };
    // A lead of more than 60 over the other channel keeps grey, black and white pixels out, since
    // their channels are equal.
    EXPECT_GT(colouredAround(0, [](const QColor& c) { return c.green() > c.red() + 60; }), 5);
    EXPECT_GT(colouredAround(1, [](const QColor& c) { return c.red() > c.green() + 60; }), 5);
}

INSTANTIATE_TEST_SUITE_P(Scores, BundledStaff,
    testing::Values("violin-melody.musicxml", "piano-waltz.musicxml", "flute-repeats.musicxml"),
    [](const testing::TestParamInfo<const char*>& info) {
        std::string name = info.param;
        // Test names may hold letters, digits and underscores, so "violin-melody.musicxml" loses
        // its ending and becomes "violin_melody".
        name = name.substr(0, name.find('.'));
        for (char& c : name)
            c = c == '-' ? '_' : c;
        return name;
    });

TEST(RenderNotation, PitchesMapOntoTheStaff)
{
    Staff staff;
    ASSERT_TRUE(layOut(staff, GameDataPaths::scoresRoot() + "/violin-melody.musicxml"));
    const auto mapping = staff.notation->pitchToPixel(0, 0);
    const float space = staff.notation->lineYDistance();
    // Treble staff: E4 on the bottom line, B4 on the middle one, F5 on the top one.
    EXPECT_FLOAT_EQ(mapping->noteNumberToY(64), 4.0f * space);
    EXPECT_FLOAT_EQ(mapping->noteNumberToY(71), staff.notation->centerLineY());
    EXPECT_FLOAT_EQ(mapping->noteNumberToY(77), 0.0f);
    EXPECT_LT(mapping->frequencyToY(880.0f), mapping->frequencyToY(440.0f));
    EXPECT_LT(staff.notation->songTimeToX(SongTime(1, 0), false), staff.notation->songTimeToX(SongTime(2, 0), false));
}

TEST(RenderNotation, UnpreparedViewHasNoNotesAndOutOfRangeIndicesAreIgnored)
{
    RenderNotation notation;
    EXPECT_EQ(notation.noteCount(), 0);
    // Indices past the end and below zero are both tried on a view that was never prepared. The
    // setters must leave no trace, and the getters answer with zero or a null point.
    notation.setNoteState(5, 1, 1.0f);
    notation.addNoteCompletion(-1, 1.0f, 0.5f);
    EXPECT_EQ(notation.noteState(5), 0);
    EXPECT_EQ(notation.noteCenter(3), QPointF());
    EXPECT_EQ(notation.songTimeToX(SongTime(2, 0), false), 0.0f);
}

TEST(RenderNotation, ScrollingViewKeepsTheStaffSymbolsInSight)
{
    // The game's picture in the middle of bar 3: the view 1000 high, the position a fifth from the left.
    Staff staff;
    ASSERT_TRUE(layOut(staff, GameDataPaths::scoresRoot() + "/flute-repeats.musicxml"));
    for (int i = 0; i < 6; ++i)
        staff.notation->setNoteState(i, 1, i / 5.0f);
    QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    image.fill(UIColors::instance().background);
    const float x = staff.notation->songTimeToX(SongTime(3, 4), false);
    // 1778 by 1000 has the shape of the 1280 by 720 image, so a unit is about 0.72 pixels. The
    // position lies 0.2 * 1778 = 355.6 units from the left, and the centre line halfway down.
    const QRectF view(x - 0.2 * 1778, staff.notation->centerLineY() - 500, 1778, 1000);
    std::vector<StaffSymbols> symbols = staff.song->track(0)->staffSymbolsPerMeasure(*staff.song->timing(), 0);
    // An assertion and not an expectation, because symbols[3] is read below.
    ASSERT_GT(symbols.size(), 3u);
    {
        RenderObject::Context context(&image, QRectF(0, 0, 1778, 1000), view, false);
        context.painter().setTransform(context.screenTransform());
        RenderStack stack;
        stack.appendObject(staff.notation);
        stack.render(context);
        // Recording starts after the stack has been drawn, so the glyphs of the scrolling music
        // stay out of the list and its first entry is a staff symbol.
        staff.notation->setRecordGlyphs(true);
        // Moves the painter down by the height of the staff, four line distances, plus 60 units, 6
        // percent of the view's height.
        context.painter().translate(0, 4 * staff.notation->lineYDistance() + 0.06 * view.height());
        staff.notation->renderStaffSymbols(context, symbols[3], false);
    }
    ASSERT_TRUE(image.save(QDir::current().filePath("staff-view.png")));
    // The clef sits at the left edge, over the music that scrolled by.
    const auto& glyphs = staff.notation->drawnGlyphs();
    ASSERT_FALSE(glyphs.empty());
    EXPECT_LT(glyphs.front().deviceBox.left(), 100.0);
    for (const auto& drawn : glyphs)
        EXPECT_GT(inkIn(image, drawn.deviceBox.toAlignedRect()), 0)
            << std::hex << static_cast<unsigned>(drawn.codePoint);
}

TEST(RenderNotation, AccidentalsFollowTheKeyAndTheBar)
{
    // G major: two F naturals in one bar need one sign; F sharp in the next bar none; the change to
    // two flats cancels the sharp with a natural and the flats it brings are not repeated on the notes.
    Staff staff;
    ASSERT_TRUE(layOut(staff, QStringLiteral(KORV_TEST_DATA_DIR "/engraving.musicxml")));
    staff.notation->setRecordGlyphs(true);
    const QImage image = renderWhole(*staff.notation, 0.6f);
    ASSERT_TRUE(image.save(QDir::current().filePath("staff-engraving.png")));
    // Asking the map for a code point that was not drawn gives 0, so an absent sign shows up as a
    // wrong count.
    std::map<char32_t, int> drawn;
    for (const auto& glyph : staff.notation->drawnGlyphs()) {
        ++drawn[glyph.codePoint];
        EXPECT_GT(inkIn(image, glyph.deviceBox.toAlignedRect()), 0)
            << std::hex << static_cast<unsigned>(glyph.codePoint);
    }
    EXPECT_EQ(drawn[0xE261], 2) << "naturals: one in bar 1, one cancelling the sharp";
    EXPECT_EQ(drawn[0xE262], 1) << "sharps: the opening key only";
    EXPECT_EQ(drawn[0xE260], 2) << "flats: the new key only";
    EXPECT_EQ(drawn[0xE1E7], 1) << "one dotted note";
    // The two rest signs are added up, so the check holds the total and not how it is split.
    EXPECT_EQ(drawn[0x1D13E] + drawn[0x1D13D], 2) << "eighth and quarter rests";
}

TEST(RenderNotation, WithoutTheMusicFontNothingIsPrepared)
{
    // Every test runs in a process of its own, so the font has not been loaded here yet.
    const QString assets = GameDataPaths::assetRoot();
    Staff staff;
    staff.song = loadScore(GameDataPaths::scoresRoot() + "/violin-melody.musicxml");
    ASSERT_NE(staff.song, nullptr);
    staff.spacing.addTrack(staff.song->track(0));
    staff.spacing.calculateLocations(SequenceSpacing::Params(), staff.song->timing());
    // Song and spacing are finished before the root changes, which leaves the absent font as the
    // reason for prepare to fail. The checks from here on are expectations, not assertions: a
    // failed one doesn't leave the test, and the root is still put back at the end.
    GameDataPaths::setAssetRoot("/nonexistent-assets");
    KorvTest::TraceCapture traces;
    EXPECT_FALSE(staff.notation->prepare(staff.spacing, RenderNotation::Params(), nullptr));
    EXPECT_TRUE(traces.contains(Basalt::Trace::Error, "RenderNotation::prepare # No music font"));
    EXPECT_EQ(staff.notation->noteCount(), 0);
    GameDataPaths::setAssetRoot(assets);
}

TEST(RenderNotation, GameFrameInNotationMode)
{
    // The player's view mid-game: staff, the fading overlay on the left, the pitch heard, the points.
    Staff staff;
    ASSERT_TRUE(layOut(staff, GameDataPaths::scoresRoot() + "/violin-melody.musicxml"));
    // Notes 2 and 5 get the middling rating, the other five a high one.
    for (int i = 0; i < 7; ++i)
        staff.notation->setNoteState(i, 1, i % 3 == 2 ? 0.45f : 0.95f);
    const float x = staff.notation->songTimeToX(SongTime(1, 14), false);
    const QRectF view(x - 0.2 * 1778, staff.notation->centerLineY() - 500, 1778, 1000);
    auto images = std::make_shared<RenderImages>();
    const auto gradient = images->loadImage(
        GameDataPaths::imagePath("live-feedback/gradient-left.png"), QRectF(0, 0, 128, 128), 2, false, 0.0);
    // itemById gives null for the invalid id, so this has to hold before the rectangle is set
    // through it.
    ASSERT_NE(gradient, RenderImages::invalidId);
    // The picture covers the left 315.6 of the view's 1778 units: 355.6 up to the position, less
    // 40 to keep clear of it. It reaches 1000 units beyond the view above and below.
    images->itemById(gradient)->rect
        = QRectF(view.left(), view.top() - 1000, view.width() * 0.2 - 0.45 * 0.05 * view.width(), view.height() + 2000);
    auto pitch = std::make_shared<RenderPitch>(staff.notation->pitchToPixel(0, 0), staff.notation->area());
    pitch->prepare(UserContext(), 400.0f, staff.notation->pitchToPixel(0, 0));
    auto points = std::make_shared<RenderPoints>();
    RenderStack stack;
    points->processPoints(GameStatePoints(1.5, 6, 40.0f, 460.0f));
    points->update(1.0f);
    stack.appendObject(staff.notation);
    stack.appendObject(images);
    stack.appendObject(pitch);
    stack.appendObject(points);
    // Ninety pitches with an update of 1/60 s after each make 1.5 s. The frequency drops from
    // 523.25 to 493.88 Hz, a semitone, halfway through, and the third argument sways around the
    // fourth by at most a tenth of a semitone.
    for (int i = 0; i < 90; ++i) {
        const float frequency = i < 45 ? 523.25f : 493.88f;
        pitch->processPitch(GameStatePitch(i / 60.0, 5, frequency * std::pow(2.0f, 0.1f * std::sin(i * 0.4f) / 12.0f),
            frequency, i < 45 ? 0.9f : 0.5f, 0.0f, true));
        stack.update(1.0f / 60.0f);
    }
    pitch->setCurrentX(x);
    QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xee, 0xee, 0xee));
    {
        RenderObject::Context context(&image, QRectF(0, 0, 1778, 1000), view, false);
        context.painter().setTransform(context.screenTransform());
        stack.render(context);
        const auto symbols = staff.song->track(0)->staffSymbolsPerMeasure(*staff.song->timing(), 0);
        context.painter().translate(0, 4 * staff.notation->lineYDistance() + 0.06 * view.height());
        staff.notation->renderStaffSymbols(context, symbols[1], false);
    }
    ASSERT_TRUE(image.save(QDir::current().filePath("frame-notation.png")));
    // One point per pitch: none was merged or dropped during the 1.5 s.
    EXPECT_EQ(pitch->pointCount(), 90);
}
