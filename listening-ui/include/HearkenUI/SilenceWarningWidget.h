/*
 * A WarningWidget subtype with its own meta-object, declaring nothing beyond its constructor.
 */
#pragma once

#include <HearkenUI/WarningWidget.h>

namespace HearkenUI {

class HEARKENUI_EXPORT SilenceWarningWidget : public WarningWidget
{
    Q_OBJECT

public:
    SilenceWarningWidget(QWidget* parent, const QString& icon, Layout layout);
};

} // namespace HearkenUI
