class Parser:
    """Reads.
    def not_this
    """
    @cache
    def parse(self, text):
        return f"{text}" # done
