// --fields for the formats that show properties as they come (readable,
// JSON): a copy of each result holds the properties kept, each in the place
// it had among all of them, and goes to the format it wraps.
#include <algorithm>

#include "format.h"

namespace riffmeta::host {
namespace {

class FieldsFormat final : public Format {
public:
    FieldsFormat(std::unique_ptr<Format> inner, const FieldFilter& fields) : inner_(std::move(inner)), fields_(fields) {}

    bool keepsTrace() const override { return inner_->keepsTrace(); }
    void Begin(DescriptorWriter& out) override { inner_->Begin(out); }
    void Render(const FileResult& result, std::string& out) const override
    {
        FileResult kept = result;
        std::erase_if(kept.properties,
                      [&](const Property& property) { return !fields_.Keeps(property.number, property.place); });
        inner_->Render(kept, out);
    }
    void Frame(std::string_view rendered, DescriptorWriter& out) override { inner_->Frame(rendered, out); }
    int End(DescriptorWriter& out) override { return inner_->End(out); }

private:
    std::unique_ptr<Format> inner_;
    const FieldFilter& fields_;
};

} // namespace

std::unique_ptr<Format> FilterFields(std::unique_ptr<Format> inner, const FieldFilter& fields)
{
    return std::make_unique<FieldsFormat>(std::move(inner), fields);
}

} // namespace riffmeta::host
