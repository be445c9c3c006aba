import Velquin

// The space inventory's asset scanner: the same page; its controller skips space codes.
SweepScannerPage {
}
