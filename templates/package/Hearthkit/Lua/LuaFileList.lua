-- The scripts run at start, in this order. Lines starting with "--" are skipped.
Main
Network
