// Any bytes as a desktop webcam's settings file ("mon1.inf"): it reads, and what is
// written back reads back the same.

#include "desktop/deskcaminfo.h"
#include "fuzzfile.h"

using FuzzFile::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString folder = FuzzFile::scratch().path();
    const QString path = FuzzFile::put(QStringLiteral("mon1.inf"), FuzzFile::bytes(data, size));
    require(path == DeskCamInfo::infoPath(folder, 1));
    const std::optional<DeskCamInfo> info = DeskCamInfo::read(path);
    require(info.has_value());

    const QString copy = DeskCamInfo::infoPath(folder, 2);
    require(info->write(copy));
    const std::optional<DeskCamInfo> back = DeskCamInfo::read(copy);
    require(back.has_value() && back->url == info->url && back->rate == info->rate && back->mode == info->mode);
    return 0;
}
