/*
 * A warning widget that adds only a constructor, with no defaulted arguments, to WarningWidget.
 */
#pragma once

#include <HearkenUI/WarningWidget.h>

namespace HearkenUI {

class HEARKENUI_EXPORT OverloadWarningWidget : public WarningWidget
{
    Q_OBJECT

public:
    OverloadWarningWidget(QWidget* parent, const QString& icon, Layout layout);
};

} // namespace HearkenUI
