// The ticket field list: the application's base field schema of a flavour
// (GWG or default), merged with the user schema, completed with the ten
// standard fields and the predefined values of the fields file. Also the
// identifiers a file-name template may use, and how a field's value is
// written into a file name.
#pragma once

#include "utils/record/umessage.h"

#include <memory>
#include <utility>
#include <vector>

// The base schema of the flavour, read once from the resources
// ("md/printDestinationGWG.mdschema" or "md/printDestinationDefault.mdschema");
// empty when the file is missing or unreadable.
std::shared_ptr<const umessage> baseFieldSchema(bool gwg);
// Elements of first not named in second, then those of second; a
// replaced element's "shared" is or-ed into its replacement.
umessage mergeFieldSchemas(const umessage& first, const umessage& second);
// A new field list of the flavour. Throws what the user schema's loader throws.
std::shared_ptr<umessage> ticketFieldList(bool gwg);
std::vector<ustring> predefinedValues(const umessage& element);
// (pattern, replacement) of the element's "filenameformat"; both empty when
// the element has none.
std::pair<ustring, ustring> fileNameFormat(const umessage& element);
// (identifier, description) pairs a file-name template may use.
void nameTemplateIdentifiers(std::vector<std::pair<ustring, ustring>>& out);

// The field lists of both flavours merged: what the ticket readers, the
// booking reply conversion and the file-name expansion consult.
class MetadataSchema {
  public:
    MetadataSchema();
    explicit MetadataSchema(std::shared_ptr<const umessage> schema) : mSchema(std::move(schema)) {}

    bool findElement(const ustring& code, umessage& element) const;
    std::size_t size() const;
    // The element at index, or null past the end.
    std::shared_ptr<umessage> elementAt(std::size_t index) const;
    const std::shared_ptr<const umessage>& schema() const { return mSchema; }

  private:
    std::shared_ptr<const umessage> mSchema;
};

// The MetadataSchema of the current user schema, built once per loaded user
// schema (the base schemas never change). Throws what the user schema's
// loader throws.
std::shared_ptr<const MetadataSchema> currentMetadataSchema();

// For tests: forgets the cached base schemas so that the next request reads
// the resources again.
void resetBaseFieldSchemasForTesting();
