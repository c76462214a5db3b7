/*
 * Exercises the widgets without a user: buttons are grabbed into images and judged by their
 * pixels, message boxes are answered by a responder or by complete(), and the layout is handed
 * rectangles directly. Several tests change state that outlives them, such as the message box
 * responder and the emulated device, so they put it back before they end. Boxes that delete
 * themselves are watched through a QPointer, which turns null when the object is gone.
 */
#include <Widgetry/IconButton.h>
#include <Widgetry/KorvMessageBox.h>
#include <Widgetry/PixelDimensions.h>
#include <Widgetry/RelativeLayout.h>
#include <Widgetry/StyleUtils.h>

#include <KorvTest/TraceCapture.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

using namespace Widgetry;

namespace {

QString dataPath(const char* name)
{
    return QStringLiteral(KORV_TEST_DATA_DIR "/") + QLatin1String(name);
}

// Share of dark pixels in the left and right halves of a picture.
std::pair<double, double> inkHalves(const QImage& image)
{
    double left = 0, right = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // qGray looks at the colour and ignores alpha. The middle column of an odd width
            // counts as right.
            if (qGray(image.pixel(x, y)) < 100)
                (x < image.width() / 2 ? left : right) += 1;
        }
    }
    // Each count is divided by half the area: in a 200 by 100 picture a fully black left half has
    // 10000 dark pixels out of 10000, a share of 1.0.
    const double half = image.width() * image.height() / 2.0;
    return {left / half, right / half};
}

} // namespace

TEST(IconButton, KeepsTheImageProportionsAndTurnsForUprightScreens)
{
    IconButton button(dataPath("wide.svg"));
    ASSERT_TRUE(button.isImageValid());
    // The picture is 200 by 100, twice as wide as high, so a height of 50 asks for a width of 100.
    EXPECT_FLOAT_EQ(button.widthForHeight(50.0f), 100.0f);

    // The image's black left half: drawn unturned it fills the left; a quarter turn puts it on top.
    button.setGeometry(0, 0, 200, 100);
    const QImage flat = button.grab().toImage();
    auto [left, right] = inkHalves(flat);
    EXPECT_GT(left, 0.9);
    EXPECT_LT(right, 0.05);

    button.setGeometry(0, 0, 100, 200);
    button.setRotation(90);
    // Turning the grab back by a quarter brings its top to the left and makes it 200 by 100 again,
    // so the same halves can be measured as for the unturned button.
    const QImage turned = button.grab().toImage().transformed(QTransform().rotate(-90));
    std::tie(left, right) = inkHalves(turned);
    EXPECT_GT(left, 0.9);
    EXPECT_LT(right, 0.05);
    turned.save(QDir::current().filePath("icon-button-turned.png"));
}

TEST(IconButton, MissingImageIsTracedAndDrawsNothing)
{
    // The capture has to exist before the button, because the constructor already tries to load
    // the image and traces the failure.
    KorvTest::TraceCapture traces;
    IconButton button(dataPath("no-such.svg"));
    EXPECT_FALSE(button.isImageValid());
    EXPECT_TRUE(traces.contains(Basalt::Trace::Error, "IconButton::setImage # Could not load"));
    // Without an image there are no proportions to keep, and the width asked for equals the
    // height.
    EXPECT_FLOAT_EQ(button.widthForHeight(30.0f), 30.0f);
    button.resize(40, 40);
    EXPECT_FALSE(button.grab().isNull());
}

TEST(StyleUtils, SelectedClassReachesTheStyleSheetAfterRepolishing)
{
    QWidget frame;
    // Qt style sheets write the :: of a namespaced class as two hyphens. The bracketed part
    // matches a property, and Qt does not look at it again when the property changes, so each
    // change below is followed by a repolish.
    frame.setStyleSheet(QStringLiteral("Widgetry--IconButton[cssClass=\"selected\"] { background: #ff0000; }"));
    auto* button = new IconButton(dataPath("no-such.svg"), &frame);
    button->setGeometry(0, 0, 40, 40);
    frame.resize(40, 40);
    frame.show();
    // Samples a pixel close to the left edge, half way down the 40 by 40 button.
    auto centre = [&] { return QColor(button->grab().toImage().pixel(3, 20)); };
    EXPECT_NE(centre(), QColor(255, 0, 0));

    button->setCSSClass("selected");
    StyleUtils::applyStyleRecursively(&frame, frame.style());
    EXPECT_EQ(centre(), QColor(255, 0, 0));

    button->setCSSClass(nullptr);
    StyleUtils::applyStyleRecursively(&frame);
    EXPECT_NE(centre(), QColor(255, 0, 0));
}

TEST(KorvMessageBox, ResponderAnswersBlockingAndOpenBoxes)
{
    QList<QString> asked;
    KorvMessageBox::setResponder([&](int purpose, const QString& text) {
        asked.append(QString::number(purpose) + ":" + text);
        return QMessageBox::Ok;
    });
    EXPECT_EQ(KorvMessageBox::warning(nullptr, "Could not start"), QMessageBox::Ok);

    auto* box = new KorvMessageBox(2, "Recreating setup", QMessageBox::Ok, QMessageBox::NoButton);
    QPointer<KorvMessageBox> watched(box);
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    QObject::connect(box, &KorvMessageBox::answered, [&](QMessageBox::StandardButton b) { answer = b; });
    // The box was connected only after its construction and still reports its answer, so the
    // responder's reply arrives later, through the event loop that runs here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer != QMessageBox::NoButton; }, 2000));
    EXPECT_EQ(answer, QMessageBox::Ok);
    EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 2000)) << "an answered box deletes itself";
    EXPECT_EQ(asked, (QList<QString>{"2:Could not start", "2:Recreating setup"}));
    // The responder refers to the local list of this test and is kept beyond the call, so it has
    // to be taken away before the list goes out of scope.
    KorvMessageBox::setResponder({});
}

TEST(KorvMessageBox, CompleteAnswersOnceAndCloses)
{
    auto* box = new KorvMessageBox(2, "User account removed", QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    QPointer<KorvMessageBox> watched(box);
    QList<QMessageBox::StandardButton> answers;
    QObject::connect(box, &KorvMessageBox::answered, [&](QMessageBox::StandardButton b) { answers.append(b); });
    box->complete(QMessageBox::Cancel);
    // The second call must change nothing: the list below holds Cancel alone, so the first answer
    // stands.
    box->complete(QMessageBox::Ok);
    EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 2000));
    EXPECT_EQ(answers, QList<QMessageBox::StandardButton>{QMessageBox::Cancel});
}

TEST(RelativeLayout, PlacesWidgetsByFractions)
{
    struct Case
    {
        QRectF relative;
        // A value of -1 sets no limit. Otherwise the rectangle shrinks to fit and is centred in
        // its share of the host: half of 1000 by 600 is 500 by 300, an aspect of 1 makes it 300 by
        // 300, and the 200 columns left over put x at 100.
        float aspect, maxWidth, maxHeight;
        QRect expected;
    };
    const Case cases[] = {
        {{0.3, 0.1, 0.15, 0.25}, -1, -1, -1, {300, 60, 150, 150}},
        {{0.5, 0.0, 0.5, 0.5}, -1, -1, -1, {500, 0, 500, 300}},
        {{0.0, 0.0, 0.5, 0.5}, 1.0f, -1, -1, {100, 0, 300, 300}},
        {{0.0, 0.0, 1.0, 1.0}, 2.0f, 400, -1, {300, 200, 400, 200}},
        {{0.0, 0.0, 1.0, 1.0}, -1, -1, 100, {0, 250, 1000, 100}},
    };
    // The host is declared before the child so that the child, which lives on the stack, is
    // destroyed first and leaves its parent. In the other order the host would try to delete it.
    QWidget host;
    auto* layout = new RelativeLayout(&host);
    // A button, whose size policy fixes its height, still takes the rectangle it is given.
    IconButton child(dataPath("wide.svg"), &host);
    for (const Case& c : cases) {
        layout->addWidget(&child, c.relative, c.aspect, c.maxWidth, c.maxHeight);
        host.resize(1000, 600);
        // The host is never shown, so the layout is run by hand instead of waiting for events to
        // do it.
        layout->setGeometry(QRect(0, 0, 1000, 600));
        EXPECT_EQ(child.geometry(), c.expected) << c.relative.x() << "," << c.relative.width();
        EXPECT_EQ(layout->count(), 1) << "adding a widget again moves it, it is not laid out twice";
    }
    layout->clearWidget(&child);
    EXPECT_EQ(layout->count(), 0);
    EXPECT_TRUE(layout->placement(&child, QRect(0, 0, 10, 10)).isNull());
}

TEST(PixelDimensions, OffscreenSizesAreStableAndDevicesEmulate)
{
    PixelDimensions::stopEmulation();
    EXPECT_FLOAT_EQ(PixelDimensions::bodyTextFontSizePx(), 16.0f);
    EXPECT_FLOAT_EQ(PixelDimensions::bodyTextHalfFontSizePx(), 8.0f);
    // 16 pixels and 12 points are the same size at 96 dots per inch: 16 * 72 / 96 = 12.
    EXPECT_FLOAT_EQ(PixelDimensions::bodyTextFontSizePt(), 12.0f);

    KorvTest::TraceCapture traces;
    EXPECT_FALSE(PixelDimensions::emulateDevice("toaster"));
    EXPECT_TRUE(traces.contains(Basalt::Trace::Error, "toaster"));
    EXPECT_FALSE(PixelDimensions::deviceScreen("toaster").isValid());
    // A device name that is not known leaves the sizes as they were.
    EXPECT_FLOAT_EQ(PixelDimensions::bodyTextFontSizePx(), 16.0f);

    ASSERT_TRUE(PixelDimensions::emulateDevice("phone"));
    EXPECT_EQ(PixelDimensions::emulatedDevice(), "phone");
    EXPECT_FLOAT_EQ(PixelDimensions::bodyTextFontSizePx(), PixelDimensions::deviceScreen("phone").bodyTextPx);
    PixelDimensions::stopEmulation();

    // This is a copy, so turning it does not touch the emulated devices.
    DeviceScreen phone = PixelDimensions::deviceScreen("phone");
    ASSERT_FALSE(phone.landscape);
    phone.makeLandscape();
    EXPECT_GT(phone.width, phone.height);
    EXPECT_TRUE(phone.landscape);
    phone.makePortrait();
    EXPECT_LT(phone.width, phone.height);
    EXPECT_FALSE(phone.landscape);
}
