// Any bytes as the vote record "ivt": asking never fails, and an address just recorded
// counts as voted for (unless the record has outgrown its cap and is forgotten).

#include <QFileInfo>

#include "fuzzfile.h"
#include "runtime/linereader.h"
#include "runtime/textcodec.h"
#include "shared/voterecord.h"

using FuzzFile::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzFile::bytes(data, size);
    const QString path = FuzzFile::put(QLatin1String(VoteRecord::kFileName), bytes);
    // The address asked about: the record's first line, so matches happen.
    const QString url = Runtime::fromMacRoman(Runtime::LineReader(bytes).readLine());
    require(VoteRecord::hasVoted(url, path) == (size <= VoteRecord::kMaxBytes));

    const QString other = url + QStringLiteral("/other");
    require(VoteRecord::record(other, path));
    if (QFileInfo(path).size() <= VoteRecord::kMaxBytes)
        require(VoteRecord::hasVoted(other, path));
    return 0;
}
