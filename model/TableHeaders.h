#pragma once
// The language indices of the three table windows' column headers, the row
// number column first. The windows and the report show the same words.

#include <QList>

namespace TableHeaders {

inline const QList<int> OpcUa{1414, 1415, 1416, 1417, 1418, 1419, 1429, 1420};
inline const QList<int> Receive{1908, 1909, 1910, 1911, 1912, 1913, 1914, 1915,
                                1916, 1917, 1918, 1919, 1920, 1921, 1922};
inline const QList<int> Send{2008, 2009, 2010, 2011, 2012, 2013, 2062, 2014, 2015,
                             2016, 2017, 2018, 2019, 2020, 2021, 2022, 2023, 2024};

} // namespace TableHeaders
