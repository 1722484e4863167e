// Any bytes as the web pager's answers: as the contact's status picture (read as the
// dialog reads it, within the allocation limit) and as the page that answers a
// message. The first byte is the answer's status.

#include "fuzzfile.h"
#include "shared/picturecheck.h"
#include "webservice/icqform.h"

using FuzzFile::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int httpStatus = 100 + data[0] * 2;
    const QByteArray page = FuzzFile::bytes(data + 1, size - 1);
    const bool sent = IcqForm::sent(httpStatus, page);
    require(!sent || (httpStatus >= 200 && httpStatus < 300));

    const QString file = FuzzFile::put(QStringLiteral("status.gif"), page);
    const QImage picture = Utilidades::OpenPicture(file);
    const std::optional<IcqForm::Status> status = IcqForm::status(picture);
    require(status.has_value() == !picture.isNull());
    return 0;
}
