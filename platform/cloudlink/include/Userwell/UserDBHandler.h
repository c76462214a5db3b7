#pragma once

#include <Cloudlink/cloudlink_export.h>

#include <QObject>

namespace Userwell {

// The user's account data. The library is local and has no account, so userAccountRemoved is never
// emitted; callers connect to it all the same.
class CLOUDLINK_EXPORT UserDBHandler : public QObject
{
    Q_OBJECT
public:
    explicit UserDBHandler(QObject* parent = nullptr);

signals:
    void userAccountRemoved();
};

} // namespace Userwell
