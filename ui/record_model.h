#pragma once
// List models of UI records. The rows change one by one (dataChanged for a row that really
// differs, insert, remove), never by a reset: a reset would recreate every delegate and
// lose its state and running transitions.

#include "ui_records.h"

#include <QAbstractListModel>
#include <QImage>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace vantelo::ui
{
/** Equality used by the window's setters: floats by value (NaN never equal), images by
    their data. */
template <typename T>
bool sameValue (const T& a, const T& b)
{
    return a == b;
}
inline bool sameValue (const QImage& a, const QImage& b)
{
    return a.cacheKey() == b.cacheKey() || a == b;
}

/** The QML-facing part shared by every record model: roles named after the fields, a
    count, and `get(row)` for views that read a row outside a delegate. */
class RecordModelBase : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY (int count READ count NOTIFY countChanged)
    QML_ANONYMOUS
public:
    using QAbstractListModel::QAbstractListModel;

    int count() const { return rowCount(); }
    int rowCount (const QModelIndex& parent = {}) const override;
    QVariant data (const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    Q_INVOKABLE QVariantMap get (int row) const;

signals:
    void countChanged();

protected:
    static constexpr int firstRole = Qt::UserRole + 1;
    virtual int size() const = 0;
    virtual std::vector<QVariant> rowValues (int row) const = 0;
    virtual const std::vector<const char*>& names() const = 0;
    void notifyRowChanged (int row);
    void beginInsert (int row) { beginInsertRows ({}, row, row); }
    void endInsert();
    void beginRemove (int row) { beginRemoveRows ({}, row, row); }
    void endRemove();
    /** Announces that row `from` will end at position `to` (counted after its removal). */
    void beginMove (int from, int to) { beginMoveRows ({}, from, from, {}, to > from ? to + 1 : to); }
    void endMove() { endMoveRows(); }
};

/** A list of records of one type, owned by the controller and shown by the views. */
/** Keeps QML from taking ownership of a model object that C++ owns through shared_ptr. */
void keepCppOwned (QObject* object);

template <typename Record>
class RecordModel final : public RecordModelBase
{
public:
    using RecordModelBase::RecordModelBase;

    const std::vector<Record>& rows() const { return items; }
    const Record& row (int i) const { return items.at (size_t (i)); }

    /** Replaces one row; a row equal to the one it replaces changes nothing. */
    void setRow (int i, Record r)
    {
        if (i < 0 || i >= size() || items[size_t (i)] == r)
            return;
        items[size_t (i)] = std::move (r);
        notifyRowChanged (i);
    }
    void insertRow (int i, Record r)
    {
        i = std::clamp (i, 0, size());
        beginInsert (i);
        items.insert (items.begin() + i, std::move (r));
        endInsert();
    }
    void append (Record r) { insertRow (size(), std::move (r)); }
    /** Moves row `from` so that it ends at position `to`; views keep its delegate. */
    void moveRow (int from, int to)
    {
        if (from < 0 || from >= size() || to < 0 || to >= size() || from == to)
            return;
        beginMove (from, to);
        Record r = std::move (items[size_t (from)]);
        items.erase (items.begin() + from);
        items.insert (items.begin() + to, std::move (r));
        endMove();
    }
    void removeRow (int i)
    {
        if (i < 0 || i >= size())
            return;
        beginRemove (i);
        items.erase (items.begin() + i);
        endRemove();
    }
    /** Brings the model to `next` row by row: changed rows are set, extra rows removed from
        the end, missing rows appended. */
    void setRows (std::vector<Record> next)
    {
        const int common = std::min (size(), int (next.size()));
        for (int i = 0; i < common; ++i)
            setRow (i, std::move (next[size_t (i)]));
        while (size() > int (next.size()))
            removeRow (size() - 1);
        for (size_t i = size_t (common); i < next.size(); ++i)
            append (std::move (next[i]));
    }

protected:
    int size() const override { return int (items.size()); }
    std::vector<QVariant> rowValues (int r) const override { return items[size_t (r)].fieldValues(); }
    const std::vector<const char*>& names() const override { return Record::fieldNames(); }

private:
    std::vector<Record> items;
};

using ModuleParamModel = RecordModel<ModuleParamData>;

/** `chain_params`: one inner model of parameter rows per chain row. The outer model owns
    its inner models; a view reaches row i's model through the role `params` or `at(i)`. */
class ChainParamsModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY (int count READ count NOTIFY countChanged)
    QML_ANONYMOUS
public:
    using QAbstractListModel::QAbstractListModel;

    int count() const { return int (items.size()); }
    int rowCount (const QModelIndex& parent = {}) const override;
    QVariant data (const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    Q_INVOKABLE QObject* at (int row) const;

    std::shared_ptr<ModuleParamModel> row (int i) const { return items.at (size_t (i)); }
    /** Replaces the inner model of one row; the same model object changes nothing. */
    void setRow (int i, std::shared_ptr<ModuleParamModel> m);
    void insertRow (int i, std::shared_ptr<ModuleParamModel> m);
    void append (std::shared_ptr<ModuleParamModel> m) { insertRow (count(), std::move (m)); }
    /** Moves one row's inner model so that it ends at position `to`. */
    void moveRow (int from, int to);
    void removeRow (int i);

signals:
    void countChanged();

private:
    std::vector<std::shared_ptr<ModuleParamModel>> items;
};
} // namespace vantelo::ui
