/*
 * Implements two flat list models for QML. The base model maps role numbers to field positions and
 * leaves the rows themselves to its subclass, while the chain model holds shared pointers to inner
 * models and hands them out as objects. Structural changes run between Qt's begin and end calls,
 * and a changed count is signalled only after the end call, when readers already see the new size.
 */
#include "record_model.h"

#include <QQmlEngine>

namespace vantelo::ui
{
// QML may garbage-collect a parentless QObject that an invokable returns unless its ownership was
// set explicitly; that would delete an object shared_ptr still holds. Null is accepted.
void keepCppOwned (QObject* object)
{
    if (object != nullptr)
        QQmlEngine::setObjectOwnership (object, QQmlEngine::CppOwnership);
}

int RecordModelBase::rowCount (const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : size();
}

QVariant RecordModelBase::data (const QModelIndex& index, int role) const
{
    // Roles number the fields in order: firstRole + 2 gives field 2, the third. Built-in roles
    // such as Qt::DisplayRole come out negative and yield an empty value.
    const int field = role - firstRole;
    if (! index.isValid() || index.row() >= size() || field < 0 || field >= int (names().size()))
        return {};
    return rowValues (index.row())[size_t (field)];
}

QHash<int, QByteArray> RecordModelBase::roleNames() const
{
    QHash<int, QByteArray> roles;
    const auto& n = names();
    for (size_t i = 0; i < n.size(); ++i)
        roles.insert (firstRole + int (i), QByteArray (n[i]));
    return roles;
}

QVariantMap RecordModelBase::get (int row) const
{
    QVariantMap map;
    if (row < 0 || row >= size())
        return map;
    const auto values = rowValues (row);
    const auto& n = names();
    for (size_t i = 0; i < n.size(); ++i)
        map.insert (QString::fromLatin1 (n[i]), values[i]);
    return map;
}

void RecordModelBase::notifyRowChanged (int row)
{
    // No role list is passed, so views reread every role of the row.
    const auto i = index (row);
    emit dataChanged (i, i);
}

void RecordModelBase::endInsert()
{
    endInsertRows();
    emit countChanged();
}

void RecordModelBase::endRemove()
{
    endRemoveRows();
    emit countChanged();
}

namespace
{
constexpr int paramsRole = Qt::UserRole + 1;
}

int ChainParamsModel::rowCount (const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant ChainParamsModel::data (const QModelIndex& index, int role) const
{
    if (! index.isValid() || index.row() >= count() || role != paramsRole)
        return {};
    return QVariant::fromValue (at (index.row()));
}

QHash<int, QByteArray> ChainParamsModel::roleNames() const
{
    return { { paramsRole, "params" } };
}

QObject* ChainParamsModel::at (int row) const
{
    if (row < 0 || row >= count())
        return nullptr;
    return items[size_t (row)].get();
}

void ChainParamsModel::setRow (int i, std::shared_ptr<ModuleParamModel> m)
{
    // Compares pointers, not contents: a different model with equal rows still replaces the old
    // one.
    if (i < 0 || i >= count() || items[size_t (i)] == m)
        return;
    keepCppOwned (m.get());
    items[size_t (i)] = std::move (m);
    const auto idx = index (i);
    emit dataChanged (idx, idx);
}

void ChainParamsModel::insertRow (int i, std::shared_ptr<ModuleParamModel> m)
{
    // With three rows, -1 becomes 0 and 9 becomes 3, which appends.
    i = std::clamp (i, 0, count());
    keepCppOwned (m.get());
    beginInsertRows ({}, i, i);
    items.insert (items.begin() + i, std::move (m));
    endInsertRows();
    emit countChanged();
}

void ChainParamsModel::moveRow (int from, int to)
{
    if (from < 0 || from >= count() || to < 0 || to >= count() || from == to)
        return;
    // Qt counts the destination before the row is taken out: moving 1 to 3 in A B C D passes 4 and
    // gives A C D B. The insert below uses plain `to` because the row is already erased by then.
    beginMoveRows ({}, from, from, {}, to > from ? to + 1 : to);
    auto m = std::move (items[size_t (from)]);
    items.erase (items.begin() + from);
    items.insert (items.begin() + to, std::move (m));
    endMoveRows();
}

void ChainParamsModel::removeRow (int i)
{
    if (i < 0 || i >= count())
        return;
    beginRemoveRows ({}, i, i);
    items.erase (items.begin() + i);
    endRemoveRows();
    emit countChanged();
}
} // namespace vantelo::ui
