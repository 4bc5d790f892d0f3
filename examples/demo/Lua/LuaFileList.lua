-- The demo's scripts, run in this order at start. Lines starting with "--" are skipped.
Main
Network
AppQuitLogic
