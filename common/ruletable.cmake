# Sources of the rule-table toolkit, added to cfxcore and cfxui.
