#pragma once

#include <Toneforge/LayerDefinition.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace EditorTest {

// Grabs the widget into "pictures/<name>.png" of the build folder, for a developer to look at, and
// gives the picture for pixel checks.
inline QImage grabToPng(QWidget& widget, const QString& name)
{
    QDir folder(QCoreApplication::applicationDirPath() + "/../pictures");
    folder.mkpath(".");
    const QImage image = widget.grab().toImage();
    EXPECT_TRUE(image.save(folder.filePath(name + ".png"))) << name.toStdString();
    return image;
}

// A layer type of the tests, without a layer plug-in and without parameters.
class BareDefinition : public Toneforge::LayerDefinition
{
protected:
    void writeParameters(Wirepack::WriteStream&) const override { }
    bool readParameters(Wirepack::ReadStream&) override { return true; }
};

} // namespace EditorTest
