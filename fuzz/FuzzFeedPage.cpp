// Feed pages as the search reads them: parse, then walk every entry's
// media group and read title, duration and watch address.
#include "plugins/kestrel/FeedText.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The size is narrowed to int for QByteArray, and the bytes are copied, so parsing never reads
    // the fuzzer's buffer directly.
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    QDomDocument document;
    // The result is not checked, so the walk below also runs on whatever a failed parse leaves in
    // the document.
    FeedText::parsePage(bytes, &document);
    const QDomNodeList entries = document.elementsByTagName(QStringLiteral("entry"));
    for (int i = 0; i < entries.size(); ++i) {
        // Only the direct children of each entry are visited, so a media:group nested deeper is
        // never reached.
        for (QDomNode group = entries.at(i).firstChild(); !group.isNull(); group = group.nextSibling()) {
            if (group.nodeName() != QLatin1String("media:group"))
                continue;
            // There is one videoId per group, and every media:player child of that group is given
            // the same one.
            QString videoId;
            for (QDomNode child = group.firstChild(); !child.isNull(); child = child.nextSibling()) {
                // toElement returns a null element for text or comment children, whose text and
                // attributes read as empty, so those children are still walked.
                const QDomElement element = child.toElement();
                const QString name = child.nodeName();
                // Each result is thrown away, because only the calls themselves are under test.
                if (name == QLatin1String("media:title"))
                    FeedText::artistOf(FeedText::decodeTitle(element.text()));
                else if (name == QLatin1String("yt:duration"))
                    element.attribute(QStringLiteral("seconds")).toDouble();
                else if (name == QLatin1String("media:player"))
                    FeedText::videoIdFromPlayerUrl(element.attribute(QStringLiteral("url")), &videoId);
            }
        }
    }
    // The query side of the same text rules.
    FeedText::pageAddress(FeedText::escapeQuery(QString::fromUtf8(bytes.left(512))), 1, FeedText::PageSize);
    return 0;
}
