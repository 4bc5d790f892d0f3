/*
 * Tells the table parser which key fills which member; the list is built on the first call and
 * shared by all rows.
 */
#include "audio/AudioCfgItem.h"

namespace hk
{
const ObjectParser::Type& AudioCfgItem::GetType() const
{
    static const ObjectParser::Type type = ObjectParser::Type::Of<AudioCfgItem>({
        {"id", &AudioCfgItem::id},
        {"name", &AudioCfgItem::name},
        {"volume", &AudioCfgItem::volume},
        {"channel", &AudioCfgItem::channel},
    });
    return type;
}
} // namespace hk
