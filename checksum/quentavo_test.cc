// End-to-end runs of QUENTAVO.
