// The world writer's text forms.
#include "tools/worldgen/WorldWriter.h"

#include <algorithm>
#include <cstdio>

namespace worldgen {

namespace {

std::string Escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

std::string Attribute(const char* name, const std::string& value) {
    return std::string(" ") + name + "=\"" + Escaped(value) + "\"";
}

void AppendTraits(std::string& xml, const std::string& traits) {
    size_t start = 0;
    while (start < traits.size()) {
        size_t end = traits.find(' ', start);
        if (end == std::string::npos) end = traits.size();
        if (end > start)
            xml += "<trait" + Attribute("value", traits.substr(start, end - start)) + "/>";
        start = end + 1;
    }
}

}  // namespace

std::string WriteFlatModel(const FlatModelText& model) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<model" +
                      Attribute("id", std::to_string(model.id)) + Attribute("name", model.name) +
                      ">\n";
    for (const ModelMixin& mixin : model.mixins) {
        xml += "  <mixin" + Attribute("id", std::to_string(mixin.id)) +
               Attribute("name", mixin.name) + "/>\n";
    }
    for (const ModelProperty& property : model.properties) {
        xml += "  <property" + Attribute("id", std::to_string(property.id)) +
               Attribute("name", property.name) + Attribute("type", property.type) + ">";
        if (!property.value.empty()) xml += "<set" + Attribute("value", property.value) + "/>";
        AppendTraits(xml, property.traits);
        xml += "</property>\n";
    }
    for (const ModelBehavior& behavior : model.behaviors) {
        xml += "  <behavior" + Attribute("id", std::to_string(behavior.id)) +
               Attribute("name", behavior.name) + Attribute("type", behavior.type);
        if (!behavior.source.empty()) xml += Attribute("source", behavior.source);
        xml += ">";
        AppendTraits(xml, behavior.traits);
        if (!behavior.invocationOrder.empty()) {
            xml += "<invocation-order>";
            for (const std::string& name : behavior.invocationOrder) {
                xml += "<model" + Attribute("name", name) + "/>";
            }
            xml += "</invocation-order>";
        }
        xml += "</behavior>\n";
    }
    return xml + "</model>\n";
}

std::string DataIdText(uint32_t n) {
    char text[48];
    std::snprintf(text, sizeof(text), "{00000000-0000-0000-0000-%012u}", n);
    return text;
}

std::string WriteBlock(const std::vector<BlockEntity>& entities, const BlockOptions& options) {
    std::string xml;
    if (options.byteOrderMark) xml += "\xEF\xBB\xBF";
    xml += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<game>\n";
    if (options.modelReferences) {
        xml += "  <model_references>\n";
        for (const BlockEntity& entity : entities) {
            if (!entity.model.empty())
                xml += "    <reference" + Attribute("name", entity.model) + "/>\n";
        }
        xml += "  </model_references>\n";
    }
    const size_t sets = options.entitySets > 0 ? static_cast<size_t>(options.entitySets) : 1;
    const size_t perSet = (entities.size() + sets - 1) / sets;
    for (size_t set = 0; set < sets; ++set) {
        xml += "  <entitySet>\n";
        const size_t end = std::min(entities.size(), (set + 1) * perSet);
        for (size_t i = set * perSet; i < end; ++i) {
            const BlockEntity& entity = entities[i];
            xml += "    <entity";
            if (!entity.model.empty()) xml += Attribute("modelName", entity.model);
            if (!entity.id.empty()) xml += Attribute("id", entity.id);
            if (!entity.iterations.empty()) xml += Attribute("iterations", entity.iterations);
            xml += ">\n";
            for (const BlockValue& value : entity.values) {
                xml += "      <property" + Attribute("name", value.property) + "><set" +
                       Attribute("value", value.value);
                if (!value.index.empty()) xml += Attribute("index", value.index);
                xml += "/></property>\n";
            }
            xml += "    </entity>\n";
        }
        xml += "  </entitySet>\n";
    }
    if (options.toolSettings) xml += "  <toolSettings><camera name=\"top\"/></toolSettings>\n";
    return xml + "</game>\n";
}

std::vector<BlockEntity> MakeEntityRow(const std::string& model, uint32_t count,
                                       uint32_t valuesPerEntity, const std::string& linkProperty) {
    std::vector<BlockEntity> row;
    row.reserve(count);
    for (uint32_t n = 1; n <= count; ++n) {
        BlockEntity entity;
        entity.model = model;
        entity.id = DataIdText(n);
        for (uint32_t v = 0; v < valuesPerEntity; ++v) {
            // Appended rather than "P" + text: GCC 12 warns falsely on the latter.
            std::string property = "P";
            property += std::to_string(v);
            entity.values.push_back({property, std::to_string(n + v), ""});
        }
        if (!linkProperty.empty() && n > 1) {
            entity.values.push_back({linkProperty, DataIdText(n - 1), ""});
        }
        row.push_back(std::move(entity));
    }
    return row;
}

bool WriteTextFile(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace worldgen
