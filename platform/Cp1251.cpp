#include "platform/Cp1251.h"

#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

namespace kolt {

bool Utf8ToCp1251(const std::string& utf8, std::string& out) {
    QStringEncoder encode("windows-1251");
    const QByteArray bytes =
        encode(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    if (encode.hasError())
        return false;
    out.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
}

std::string Cp1251ToUtf8(const std::string& bytes) {
    QStringDecoder decode("windows-1251");
    return QString(decode(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))))
        .toStdString();
}

std::string Cp1251ByteToUtf8(uint8_t byte) {
    if (byte < 0x80)
        return std::string(1, static_cast<char>(byte));
    QStringDecoder decode("windows-1251");
    const QString s = decode(QByteArray(1, static_cast<char>(byte)));
    if (decode.hasError() || s.size() != 1 || !s[0].isPrint())
        return {};
    return s.toStdString();
}

}  // namespace kolt
