# Tests of the rule-table toolkit.
