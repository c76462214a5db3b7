#pragma once

#include <Widgetry/widgetry_export.h>

#include <QLayout>
#include <QRectF>

#include <vector>

namespace Widgetry {

// Places each widget at a rectangle given as fractions of the layout's area (x, y, width, height),
// so a screen keeps its composition at any size. Optionally a widget keeps a width/height ratio
// (centred in its rectangle) and stays within a maximum size in pixels; -1 leaves either out.
class WIDGETRY_EXPORT RelativeLayout : public QLayout
{
    Q_OBJECT

public:
    explicit RelativeLayout(QWidget* parent = nullptr);
    ~RelativeLayout() override;

    void addWidget(QWidget* widget, const QRectF& relative, float aspectRatio = -1.0f, float maximumWidthPx = -1.0f,
        float maximumHeightPx = -1.0f);
    // Forgets where the widget goes; the widget itself stays as it is.
    void clearWidget(QWidget* widget);
    // The pixel rectangle the widget gets in the given area; empty when the widget is not laid out here.
    QRect placement(const QWidget* widget, const QRect& area) const;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    struct Entry
    {
        QLayoutItem* item = nullptr;
        QRectF relative;
        float aspectRatio = -1.0f;
        float maximumWidthPx = -1.0f;
        float maximumHeightPx = -1.0f;
    };
    static QRect place(const Entry& entry, const QRect& area);

    std::vector<Entry> m_entries;
};

} // namespace Widgetry
