/*
 * Each constructor connects a lambda that tallies into shared heap values, which tests read
 * through count() and rows until the destructor disconnects it.
 */
#pragma once
// Counts emissions of a signal without QtTest; for dataChanged it also keeps the first row.

#include <QAbstractItemModel>
#include <QObject>

#include <memory>
#include <vector>

struct SignalCounter
{
    // The lambdas capture this pointer, not the counter's address, so a copied counter shares the
    // tally.
    std::shared_ptr<int> n = std::make_shared<int> (0);
    std::shared_ptr<std::vector<int>> rows = std::make_shared<std::vector<int>>();
    QMetaObject::Connection connection;

    template <typename Object, typename Signal>
    SignalCounter (Object* sender, Signal signal)
    {
        connection = QObject::connect (sender, signal, [n = n] { ++*n; });
    }
    explicit SignalCounter (QAbstractItemModel* model)
    {
        connection = QObject::connect (
            model, &QAbstractItemModel::dataChanged, [n = n, rows = rows] (const QModelIndex& first, const QModelIndex&) {
                ++*n;
                // One entry per emission: a change spanning rows 2 to 5 adds just 2.
                rows->push_back (first.row());
            });
    }
    // Copies share the connection, so the first one destroyed stops the counting for all.
    ~SignalCounter() { QObject::disconnect (connection); }
    int count() const { return *n; }
};
