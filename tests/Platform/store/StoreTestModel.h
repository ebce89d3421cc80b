/*
 * Builds the schema that the store tests run on and gives them ways to reach a store with it.
 * openMemoryStore joins the default schema with an in-memory SQLite store, while fileDescription
 * only prepares the description and leaves the opening to its caller. Nothing is kept between
 * calls: each one makes a new model or store. errorText turns the errors of such calls into text
 * for test failures.
 */
#pragma once

// A small model for the store's own tests: notebooks hold notes (deleted with them), notes carry one
// attribute of every type and attachments (which outlive them).

#include "Platform/store/ObjectContext.h"
#include "Platform/store/PersistentStore.h"
#include "Platform/store/StoreModel.h"
#include "Platform/store/linux/SqlitePersistentStore.h"

#include <QString>

#include <memory>
#include <string>

namespace storetest {

// The defaults give version 1 without migrations. A test that needs a later schema passes a higher
// version, its migrations and the added note attributes, and the rest of the model stays the same.
inline std::shared_ptr<const platform::StoreModel>
notesModel(int version = 1, QList<platform::StoreMigration> migrations = {},
           QList<platform::AttributeDescription> extraNoteAttributes = {})
{
    using platform::AttributeType;
    using platform::DeleteRule;
    QList<platform::AttributeDescription> note{
        {QStringLiteral("title"), AttributeType::String, {}, true},
        {QStringLiteral("rank"), AttributeType::Integer32, 0, false},
        {QStringLiteral("done"), AttributeType::Boolean, false, false},
        {QStringLiteral("weight"), AttributeType::Decimal, {}, false},
        {QStringLiteral("due"), AttributeType::Date, {}, false},
        {QStringLiteral("body"), AttributeType::Binary, {}, false},
        {QStringLiteral("extra"), AttributeType::Dictionary, {}, false},
        {QStringLiteral("big"), AttributeType::Integer64, qint64(0), false},
    };
    // Extra attributes go after the built-in ones, on Note only.
    note.append(extraNoteAttributes);
    // Every relationship is declared from both ends and names its inverse: Notebook.notes with
    // Note.notebook, and Note.attachments with Attachment.note. Renaming one end means changing
    // the name given at the other. Only the notes of a notebook cascade; the other three rules
    // nullify.
    QList<platform::EntityDescription> entities{
        platform::EntityDescription(QStringLiteral("Notebook"),
                                    {{QStringLiteral("name"), AttributeType::String, {}, false}},
                                    {{QStringLiteral("notes"), QStringLiteral("Note"),
                                      QStringLiteral("notebook"), true, DeleteRule::Cascade}}),
        platform::EntityDescription(QStringLiteral("Note"), note,
                                    {{QStringLiteral("notebook"), QStringLiteral("Notebook"),
                                      QStringLiteral("notes"), false, DeleteRule::Nullify},
                                     {QStringLiteral("attachments"), QStringLiteral("Attachment"),
                                      QStringLiteral("note"), true, DeleteRule::Nullify}}),
        platform::EntityDescription(QStringLiteral("Attachment"),
                                    {{QStringLiteral("name"), AttributeType::String, {}, false}},
                                    {{QStringLiteral("note"), QStringLiteral("Note"),
                                      QStringLiteral("attachments"), false, DeleteRule::Nullify}}),
    };
    return std::make_shared<const platform::StoreModel>(QStringLiteral("Notes"), version, entities,
                                                        std::move(migrations));
}

// Two calls give two separate databases, so contexts opened this way do not see each other's rows.
inline std::shared_ptr<platform::PersistentStore> openMemoryStore()
{
    KesErrorPtr error;
    auto store =
        platform::SqlitePersistentStore::open(platform::StoreDescription::memory(), notesModel(), &error);
    return store;
}

// Remote change notifications stay off unless a test asks for them.
inline platform::StoreDescription fileDescription(const QString &path, bool remoteChanges = false)
{
    platform::StoreDescription description = platform::StoreDescription::file(path);
    description.remoteChangeNotifications = remoteChanges;
    return description;
}

// Returns a std::string because googletest messages are written to a standard stream. A null error
// is allowed, so a failure that came without one still prints.
inline std::string errorText(const KesErrorPtr &error)
{
    return error ? error->description().toStdString() : std::string("(no error)");
}

} // namespace storetest
